# Doxygen input filter for the contract headers, which are commented with
# plain // lines as the rest of the sources: the comment a header opens with
# becomes the file's description, a comment above a declaration its
# description, a comment after a member on its line the member's, and the
# section rules ("// ---- constants", "// --- Changing directory ---") are
# dropped. Line numbers are kept.
# Plain POSIX awk (mawk reads it as gawk does).
{ line[NR] = $0 }
function rule(s) { return s ~ /^\/\/ *---/ }
# A backslash in a comment is text (a path such as C:\data), not a doxygen
# command: doubled, built by hand to keep clear of each awk's rules for
# backslashes in replacements.
function esc(s,    out, k, c) {
    out = ""
    for (k = 1; k <= length(s); k++) {
        c = substr(s, k, 1)
        out = out (c == "\\" ? c c : c)
    }
    return out
}
END {
    head = 1
    for (i = 1; i <= NR; i++) {
        s = line[i]
        if (head && s ~ /^#pragma once/) {
            # The opening comment is the file's: doxygen needs no include guard.
            print "/// \\file"
            head = 0
            continue
        }
        if (rule(s) || (i > 1 && i < NR && rule(line[i - 1]) && rule(line[i + 1]))) {
            print ""
        } else if (head && s ~ /^\/\//) {
            sub(/^\/\//, "///", s)
            print esc(s)
        } else if (s ~ /^ *\/\/ /) {
            sub(/\/\/ /, "/// ", s)
            print esc(s)
        } else if (s ~ /^[^"]*[;,{] +\/\/ /) {
            k = index(s, " // ")
            print substr(s, 1, k - 1) " ///< " esc(substr(s, k + 4))
        } else {
            print s
        }
    }
}
