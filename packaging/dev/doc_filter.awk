# Doxygen input filter for the contract headers, which are commented with
# plain // lines as the rest of the sources: the comment a header opens with
# becomes the file's description, a comment above a declaration its
# description, a comment after a member on its line the member's, and the
# section rules ("// ---- constants") are dropped. Line numbers are kept.
# Plain POSIX awk (mawk reads it as gawk does).
{ line[NR] = $0 }
function rule(s) { return s ~ /^\/\/ *--------/ }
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
            print s
        } else if (s ~ /^ *\/\/ /) {
            sub(/\/\/ /, "/// ", s)
            print s
        } else if (s ~ /^[^"]*[;,{] +\/\/ /) {
            sub(/ \/\/ /, " ///< ", s)
            print s
        } else {
            print s
        }
    }
}
