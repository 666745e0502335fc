// kel_cut's command line: the graphical run (with the window options the
// graphics read, and +SUMS), the headless run --batch VOLUME_FILE
// [--slices N] [--nrrd TYPE] [--checksums] [--replace] [--resume], the
// join --join PIECE and the check --verify VOLUME_FILE, --help and --version.
// Every word must be an option, its value or a window option: anything else
// is refused before the run starts. The run fails when what it wrote on
// standard output did not arrive.
#include <cctype>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/kel.h"
#include "gs/gs.h"
#include "io/io.h"

namespace {

constexpr int KEL_EXIT_USAGE = 2;

void kel_usage(std::FILE* out) {
    std::fputs(
        "Usage: kel_cut [+LAND] [+COLOURSn] [+SUMS] [--output FOLDER]\n"
        "       kel_cut --batch VOLUME_FILE [--slices N] [--nrrd TYPE] [--checksums]\n"
        "                       [--replace] [--output FOLDER]\n"
        "       kel_cut --batch VOLUME_FILE --resume [--slices N] [...]\n"
        "       kel_cut --join PIECE [--output PATH]\n"
        "       kel_cut --verify VOLUME_FILE [--output FOLDER]\n"
        "       kel_cut --help | --version\n"
        "\n"
        "Cuts a raw volume of 4-byte values, described by VOLUME_FILE.info, into\n"
        "sub-volumes BASE_0001.vol, BASE_0002.vol, ... (BASE: VOLUME_FILE without its\n"
        "extension) that each fit a 650 Mbyte CD, with an info file beside each.\n"
        "The last volume file is remembered in ~/.kel_cut.def.\n"
        "\n"
        "Every option with a value may also be given as --OPTION=VALUE. A word that\n"
        "is none of the options below, nor the value of one, is refused.\n"
        "\n"
        "Window options (graphical run, upper or lower case; accepted without\n"
        "effect by the other runs):\n"
        "  +LAND, -LAND, LAND, +LANDSCAPE, -LANDSCAPE, LANDSCAPE\n"
        "                       landscape window (default portrait)\n"
        "  +COLOURSn, -COLOURSn, +COLn, -COLn\n"
        "                       n colour levels for images\n"
        "  +SUMS                BASE.sha256 beside the sub-volumes, as --checksums\n"
        "\n"
        "Headless run:\n"
        "  --batch VOLUME_FILE  cut without opening a window\n"
        "  --slices N           at most N slices per sub-volume, 1 to NUM_Z\n"
        "                       (default: as many as fit a 650 Mbyte CD); N may\n"
        "                       name a medium: CD, CD700, DVD, DVD_DL, BD, BD_DL,\n"
        "                       FAT32 (the slices that fit it), or be an\n"
        "                       expression of them such as 2*CD\n"
        "  --nrrd TYPE          also write a NRRD header BASE_0001.nhdr ... beside\n"
        "                       every sub-volume and BASE.nhdr beside the volume,\n"
        "                       the values being TYPE float, int or uint\n"
        "  --spacing X,Y,Z      with --nrrd: the spacing of the three axes, which\n"
        "                       the headers state, each piece's origin at its\n"
        "                       first slice\n"
        "  --checksums          also write BASE.sha256 beside the sub-volumes (the\n"
        "                       pieces and the files beside them), for sha256sum -c;\n"
        "                       only after a complete cut\n"
        "  --output FOLDER      write the sub-volumes (and the files beside them)\n"
        "                       into FOLDER instead of beside the volume; also for\n"
        "                       the window run\n"
        "  --replace            replace the sub-volumes an earlier cut left under\n"
        "                       the same names (all of them are removed first);\n"
        "                       without it such a cut is refused\n"
        "  --resume             after an interrupted cut: keep the complete\n"
        "                       sub-volumes that match the volume and cut the rest\n"
        "                       (the same --slices gives the same sub-volumes)\n"
        "\n"
        "Getting the volume back:\n"
        "  --join PIECE         join the set of sub-volumes PIECE (BASE_NNNN.vol or\n"
        "                       its info file) belongs to into BASE.vol with its\n"
        "                       info file, after checking the set whole (numbering,\n"
        "                       info files, sizes, BASE.sha256 where it is there);\n"
        "                       --output PATH: an existing folder, or the volume's\n"
        "                       file name (default: beside the sub-volumes); an\n"
        "                       existing file is never written over\n"
        "  --verify VOLUME_FILE compare the sub-volumes beside VOLUME_FILE (or in\n"
        "                       --output FOLDER) with it slice by slice, and with\n"
        "                       BASE.sha256 where it is there; names the first\n"
        "                       difference\n"
        "\n"
        "Exit status: 0 volume cut (joined, verified equal) completely, 1 ended\n"
        "early, failed or found a difference, or standard output could not be\n"
        "written, 2 bad command line.\n",
        out);
}

// A word of the command line as a message shows it: control characters
// (a line end, an escape sequence) as \xHH, so that the refusal stays one
// line and the terminal shows what was typed.
std::string kel_shown(std::string_view word) {
    if (word.empty()) return "''";
    std::string out;
    for (unsigned char c : word) {
        if (c < 0x20 || c == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A refused command line: one line saying why, one saying where help is.
int kel_bad_usage(const std::string& why) {
    std::fprintf(stderr, "kel_cut: %s\nTry 'kel_cut --help' for more information.\n", why.c_str());
    return KEL_EXIT_USAGE;
}

// A --slices value: a whole number of 1 or more that fits 32 bits (digits
// only), or a text naming a medium ("DVD", "2*CD"), which is evaluated once
// the volume's slice size is known.
bool kel_parse_slices(std::string_view s) {
    if (s.empty() || s.size() > 255) return false;
    bool digits = true, letter = false;
    for (char c : s) {
        digits = digits && c >= '0' && c <= '9';
        letter = letter || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }
    if (letter) return true;
    if (!digits || s.size() > 10) return false;
    int64_t v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v >= 1 && v <= INT32_MAX;
}

// True when `arg` is `upper` in any mix of case, as window options are.
bool kel_upper_is(std::string_view arg, std::string_view upper) {
    if (arg.size() != upper.size()) return false;
    for (size_t i = 0; i < arg.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(arg[i])) != upper[i]) return false;
    return true;
}

// The run after the command line has been read; its exit status.
int kel_run(int argc, char** argv) {
    bool batch = false;
    std::string volume, join, verify;
    bool given_join = false, given_verify = false;
    std::string slices;
    // A colour option whose count is no number: the window warns about it
    // when it opens; a run without a window refuses it.
    std::string bad_colours;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // --NAME=VALUE is --NAME VALUE in one word.
        std::string_view arg = word, value;
        bool joined = false;
        if (word.starts_with("--") && word.find('=') != std::string_view::npos) {
            arg = word.substr(0, word.find('='));
            value = word.substr(word.find('=') + 1);
            joined = true;
        }
        // The value of an option that takes one; false when there is none.
        const auto take_value = [&]() {
            if (joined) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        const bool flag = arg == "--help" || arg == "-h" || arg == "--version" || arg == "--resume" ||
                          arg == "--checksums" || arg == "--replace";
        if (flag && joined) return kel_bad_usage(std::string(arg) + " takes no value: " + kel_shown(word));
        if (arg == "--help" || arg == "-h") {
            kel_usage(stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("kel_cut %s\n", std::string(KEL_VERSION).c_str());
            return 0;
        }
        if (arg == "--batch") {
            if (!take_value()) return kel_bad_usage("--batch needs a VOLUME_FILE");
            if (batch)
                return kel_bad_usage("a second VOLUME_FILE " + kel_shown(value) + ": one volume is cut at a time");
            batch = true;
            volume = value;
        } else if (arg == "--join" || arg == "--verify") {
            if (!take_value())
                return kel_bad_usage(std::string(arg) + (arg == "--join" ? " needs a PIECE" : " needs a VOLUME_FILE"));
            const bool is_join = arg == "--join";
            if (is_join ? given_join : given_verify)
                return kel_bad_usage(std::string(arg) + " given twice: " + kel_shown(value));
            if (given_join || given_verify) return kel_bad_usage("--join and --verify go alone");
            (is_join ? given_join : given_verify) = true;
            (is_join ? join : verify) = value;
        } else if (arg == "--resume") {
            KEL_DB_OUTPUT.RESUME = true;
        } else if (arg == "--slices") {
            if (!take_value() || !kel_parse_slices(value))
                return kel_bad_usage("--slices needs a whole number of 1 or more, or a medium such as DVD or 2*CD");
            slices = value;
        } else if (arg == "--nrrd") {
            if (!take_value() || (value != "float" && value != "int" && value != "uint"))
                return kel_bad_usage("--nrrd needs the value type: float, int or uint");
            KEL_DB_OUTPUT.NRRD_TYPE = value;
        } else if (arg == "--spacing") {
            double sp[3] = {};
            char end = 0;
            if (!take_value() ||
                std::sscanf(std::string(value).c_str(), "%lf,%lf,%lf%c", &sp[0], &sp[1], &sp[2], &end) != 3 ||
                !(sp[0] > 0 && sp[1] > 0 && sp[2] > 0 && sp[0] < 1e300 && sp[1] < 1e300 && sp[2] < 1e300))
                return kel_bad_usage("--spacing needs three positive numbers X,Y,Z");
            std::copy(sp, sp + 3, KEL_DB_OUTPUT.SPACING);
        } else if (arg == "--output") {
            if (!take_value()) return kel_bad_usage("--output needs a FOLDER");
            if (value.empty() || value.size() > KEL_MAX_OUTPUT_FOLDER)
                return kel_bad_usage("--output needs a FOLDER of 1 to " + std::to_string(KEL_MAX_OUTPUT_FOLDER) +
                                     " characters");
            KEL_DB_OUTPUT.FOLDER = value;
        } else if (arg == "--checksums") {
            KEL_DB_OUTPUT.CHECKSUMS = true;
        } else if (arg == "--replace") {
            KEL_DB_OUTPUT.REPLACE = true;
        } else if (kel_upper_is(arg, "+SUMS")) {
            KEL_DB_OUTPUT.CHECKSUMS = true;
        } else {
            // The window options are read by the graphics when the window
            // opens; any other word is a mistake, which is never guessed at.
            int32_t colours = 0;
            const int32_t option = gs_window_option(word, colours);
            if (option == GS_OPTION_BAD_COLOURS && bad_colours.empty()) bad_colours = word;
            if (option != GS_OPTION_NONE) continue;
            if (word.starts_with('-') || word.starts_with('+'))
                return kel_bad_usage("unknown option " + kel_shown(word));
            if (batch)
                return kel_bad_usage("a second VOLUME_FILE " + kel_shown(word) + ": one volume is cut at a time");
            return kel_bad_usage("unknown argument " + kel_shown(word) +
                                 " (a volume is cut without a window by --batch VOLUME_FILE)");
        }
    }
    if (!bad_colours.empty() && (batch || given_join || given_verify))
        return kel_bad_usage("bad window option " + kel_shown(bad_colours) +
                             ": the number of colour levels must follow as a whole number");
    if (given_join || given_verify) {
        const std::string mode = given_join ? "--join" : "--verify";
        if (batch || !slices.empty() || SLEN(KEL_DB_OUTPUT.NRRD_TYPE) > 0 || KEL_DB_OUTPUT.SPACING[0] > 0 ||
            KEL_DB_OUTPUT.CHECKSUMS ||
            KEL_DB_OUTPUT.REPLACE || KEL_DB_OUTPUT.RESUME)
            return kel_bad_usage(mode + " takes no option but --output");
        const std::string& name = given_join ? join : verify;
        if (name.empty() || name.size() > 255) return kel_bad_usage(mode + " needs a name of 1 to 255 characters");
        return given_join ? KEL_JOIN(name) : KEL_VERIFY(name);
    }
    if (KEL_DB_OUTPUT.RESUME && !batch) return kel_bad_usage("--resume goes with --batch");
    if (!slices.empty() && !batch) return kel_bad_usage("--slices goes with --batch");
    if (SLEN(KEL_DB_OUTPUT.NRRD_TYPE) > 0 && !batch) return kel_bad_usage("--nrrd goes with --batch");
    if (KEL_DB_OUTPUT.SPACING[0] > 0 && SLEN(KEL_DB_OUTPUT.NRRD_TYPE) == 0)
        return kel_bad_usage("--spacing goes with --nrrd");
    if (KEL_DB_OUTPUT.REPLACE && !batch) return kel_bad_usage("--replace goes with --batch");
    if (batch) {
        if (volume.empty() || volume.size() > 255)
            return kel_bad_usage("VOLUME_FILE must have 1 to 255 characters");
        // The header beside the volume names it, and header readers drop a
        // value's trailing blanks: it would describe another file.
        if (SLEN(KEL_DB_OUTPUT.NRRD_TYPE) > 0 && volume.ends_with(' '))
            return kel_bad_usage("--nrrd cannot name a VOLUME_FILE whose name ends in a blank");
        return KEL_BATCH(volume, slices);
    }
    return KEL_CUT();
}

}  // namespace

int main(int argc, char** argv) {
    IO_STANDARD_FILESC();
    int exit_status = kel_run(argc, argv);
    // Whatever the run wrote on standard output must have arrived: a report
    // lost on a full disk or a closed pipe is a failed run, as with --help
    // and --version.
    const int32_t err = IO_CLOSE_STANDARD_OUTPUTC();
    if (err != 0) {
        if (err > 0)
            std::fprintf(stderr, "kel_cut: write error: %s\n", io_error_text(err).c_str());
        else
            std::fputs("kel_cut: write error\n", stderr);
        if (exit_status == 0) exit_status = 1;
    }
    return exit_status;
}
