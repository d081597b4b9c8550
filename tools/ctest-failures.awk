# Prints, for each test in a ctest log (Testing/Temporary/LastTest.log) that did not pass, its
# name, and its failed checks and sanitizer reports with the lines that follow each.
/^[0-9]+\/[0-9]+ Testing: / { name = $0; n = 0; keep = 0; passed = 0; next }
/^Test Pass/ { passed = 1 }
/: Failure$|^\[  FAILED  \]|ERROR: (Address|Thread|Leak)Sanitizer|runtime error:|^Test Failed|[Tt]imeout/ { keep = 8 }
keep > 0 { if (n < 80) lines[++n] = $0; --keep }
/" end time: / {
    if (! passed && name != "")
    {
        print "--- " name
        for (i = 1; i <= n; ++i)
            print lines[i]
    }
    name = ""
}
