# Installs the manual page ${page} (built, uncompressed) into ${man_dir},
# naming ${doc_dir} where the built page names ${built_doc_dir}.
get_filename_component(name ${page} NAME)
file(READ ${page} text)
string(REPLACE "${built_doc_dir}" "${doc_dir}" text "${text}")
set(installed ${page}.installed/${name})
file(WRITE ${installed} "${text}")
execute_process(COMMAND gzip -9nf ${installed} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${installed} failed")
endif()
file(INSTALL ${installed}.gz DESTINATION ${man_dir})
