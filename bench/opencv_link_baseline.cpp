// Links the three OpenCV libraries the programs link, and returns: the
// start-up cost that loading them alone adds to a run.
int main() { return 0; }
