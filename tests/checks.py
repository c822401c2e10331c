"""The tally the script tests keep: each check passes or prints what failed."""


class Tally:
    def __init__(self):
        self.passed = 0
        self.failures = []

    def check(self, condition, what):
        if condition:
            self.passed += 1
        else:
            self.failures.append(what)
            print("FAIL:", what)

    def summary(self):
        return "%d passed, %d failed" % (self.passed, len(self.failures))
