// Media a volume is cut for: each known medium becomes an integer variable
// of the answer language holding the number of whole slices that fit it, so
// the slice prompt and --slices take "DVD" or "2*CD" as well as a number.
#include <algorithm>
#include <string>

#include "app/kel.h"
#include "io/io.h"
#include "io/lang.h"

const KelMedium KEL_MEDIA[KEL_NUM_MEDIA] = {
    {"CD", KEL_CD_BYTES, KEL_CD_SECTORS, "650 Mbyte CD"},
    {"CD700", kel_disc_bytes(KEL_CD700_SECTORS), KEL_CD700_SECTORS, "700 Mbyte CD"},
    {"DVD", kel_disc_bytes(KEL_DVD_SECTORS), KEL_DVD_SECTORS, "4.7 Gbyte DVD"},
    {"DVD_DL", kel_disc_bytes(KEL_DVD_DL_SECTORS), KEL_DVD_DL_SECTORS, "8.5 Gbyte double-layer DVD"},
    {"BD", kel_disc_bytes(KEL_BD_SECTORS), KEL_BD_SECTORS, "25 Gbyte Blu-ray disc"},
    {"BD_DL", kel_disc_bytes(KEL_BD_DL_SECTORS), KEL_BD_DL_SECTORS, "50 Gbyte double-layer Blu-ray disc"},
    {"FAT32", KEL_FAT32_BYTES, 0, "largest file on FAT32 (4 Gbyte - 1)"},
};

int32_t kel_media_slices(int64_t medium_bytes, int32_t slice_bytes, int32_t num_z) {
    if (slice_bytes < 1 || num_z < 1) return 1;
    return static_cast<int32_t>(std::clamp<int64_t>(medium_bytes / slice_bytes, 1, num_z));
}

void KEL_SET_MEDIA(int32_t slice_bytes, int32_t num_z, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_SET_MEDIA V1.0 ";
    if (st_bad_entry(status, ID)) return;
    for (const KelMedium& m : KEL_MEDIA) {
        // A name the user already gave another type keeps it: the store
        // warns, and the medium is simply not offered under that name.
        int32_t error = 0;
        IO_SET_VARIABLE(m.name, 'i', kel_media_slices(m.bytes, slice_bytes, num_z), false, 0.0F, 0, "", error,
                        status);
    }
}

std::vector<std::string> kel_media_help(int32_t slice_bytes, int32_t num_z) {
    std::vector<std::string> lines = {"Enter maximum number of slices to store per sub-volume",
                                      "or a medium, or an expression such as 2*CD:"};
    for (const KelMedium& m : KEL_MEDIA) {
        std::string name(m.name);
        name.resize(8, ' ');
        lines.push_back("  " + name + kel_ifield(kel_media_slices(m.bytes, slice_bytes, num_z), 10) + " slices  " +
                        std::string(m.what));
    }
    lines.push_back("A disc's number leaves room for the info file, the header");
    lines.push_back("and an ISO 9660 file system with Joliet and Rock Ridge.");
    lines.push_back("Pieces of 4 Gbyte or more need a UDF or ISO level 3 disc.");
    lines.push_back("FOLDER chooses the folder the sub-volumes go into.");
    return lines;
}

namespace {

bool kel_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool kel_name_char(char c) { return kel_name_start(c) || (c >= '0' && c <= '9'); }

bool kel_is_variable(const std::string& name, int32_t& status) { return IO_VAR_NUMBER(name, status) != 0; }

// Calls `each` for every name of variable in an answer (outside quotes, not
// a function name followed by "("), with its position and length.
template <typename F>
void kel_each_name(const std::string& answer, F each) {
    char quote = 0;
    for (size_t i = 0; i < answer.size();) {
        const char c = answer[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
            ++i;
        } else if (c == '\'' || c == '"') {
            quote = c;
            ++i;
        } else if (kel_name_start(c) && (i == 0 || !kel_name_char(answer[i - 1]))) {
            size_t j = i;
            while (j < answer.size() && kel_name_char(answer[j])) ++j;
            size_t k = j;
            while (k < answer.size() && answer[k] == ' ') ++k;
            if (k >= answer.size() || answer[k] != '(') each(i, j - i);
            i = j;
        } else {
            ++i;
        }
    }
}

}  // namespace

std::string kel_media_case(std::string_view answer, int32_t& status) {
    std::string out(answer.substr(0, static_cast<size_t>(SLEN(answer))));
    kel_each_name(out, [&](size_t at, size_t n) {
        const std::string name = out.substr(at, n);
        if (kel_is_variable(name, status)) return;
        std::string upper = name;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (upper != name && kel_is_variable(upper, status)) out.replace(at, n, upper);
    });
    return out;
}

std::string kel_unknown_name(std::string_view answer, int32_t& status) {
    const std::string text = kel_media_case(answer, status);
    std::string unknown;
    kel_each_name(text, [&](size_t at, size_t n) {
        if (unknown.empty() && !kel_is_variable(text.substr(at, n), status)) unknown = text.substr(at, n);
    });
    return unknown;
}

std::string kel_slices_refusal(std::string_view answer, int32_t num_z, int32_t& value, int32_t& status) {
    const std::string unknown = kel_unknown_name(answer, status);
    if (!unknown.empty()) return "`" + unknown + "` is neither a medium nor a variable";
    bool valid = false;
    int32_t v = 0;
    KEL_SLICES_ANSWER(answer, v, valid, status);
    if (valid && v >= 1 && v <= num_z) {
        value = v;
        return "";
    }
    if (!valid && IO_INQ_EVALOVERFLOW())
        return "The arithmetic leaves the integer range -2147483648 to 2147483647";
    return "The answer must be a whole number from 1 to " + std::to_string(num_z);
}

int32_t kel_slices_kind(std::string_view answer, int32_t num_z, int32_t& value, std::string& why, int32_t& status) {
    why.clear();
    const std::string_view used = answer.substr(0, static_cast<size_t>(SLEN(answer)));
    if (used.empty()) return KEL_ANSWER_OFFERED;
    if (used == "?" || IO_UPPER(used) == "HELP") return KEL_ANSWER_HELP;
    if (IO_UPPER(used) == "FOLDER") return KEL_ANSWER_FOLDER;
    why = kel_slices_refusal(used, num_z, value, status);
    return why.empty() ? KEL_ANSWER_COUNT : KEL_ANSWER_REFUSED;
}

bool kel_slices_typed(std::string_view field, int32_t num_z, int32_t offered, int32_t& value, int32_t& status) {
    if (status != ST_GOOD_STATUS) return false;
    // The statement: the text before a comment ("!" outside quotes); one
    // ending in "&" goes on on a line not typed yet.
    const int32_t n = SLEN(field);
    int32_t end = n;
    bool skip = false, inside = false;
    for (int32_t i = 1; i <= n; ++i) {
        const char c = field[static_cast<size_t>(i - 1)];
        if (c == '\'') {
            IO_EVAL_STRING(n, field, i, skip, inside);
        } else if (c == '!' && !inside) {
            end = i - 1;
            break;
        }
    }
    const std::string_view statement = field.substr(0, static_cast<size_t>(SLEN(field.substr(0, static_cast<size_t>(end)))));
    if (!statement.empty() && statement.back() == '&') return false;
    // An assignment answers nothing: a "=" outside quotes that is no part of
    // "<=", ">=" or "==" (at either end it makes the answer refused).
    const auto length = static_cast<int32_t>(statement.size());
    skip = inside = false;
    for (int32_t i = 1; i <= length; ++i) {
        const char c = statement[static_cast<size_t>(i - 1)];
        if (c == '\'') {
            IO_EVAL_STRING(length, statement, i, skip, inside);
            continue;
        }
        if (inside || c != '=') continue;
        if (i == 1 || i == length) return false;
        const char before = statement[static_cast<size_t>(i - 2)], after = statement[static_cast<size_t>(i)];
        if (before != '<' && before != '>' && before != '=' && after != '=') return false;
    }
    // Without an assignment the translation only replaces a quoted text or a
    // variable's name by its value, as it will on Return.
    Text<IO_STATEMENT_LENGTH> translated(statement);
    int32_t nchars = length, result = 0;
    const bool quiet = IO_INQ_EVALQUIET();
    IO_SET_EVALQUIET(true);
    if (length > 0) IO_TR_PARSE(nchars, translated, result, status);
    std::string why;
    int32_t v = offered;
    const int32_t kind = kel_slices_kind(translated.view().substr(0, static_cast<size_t>(std::clamp(nchars, 0, translated.size()))), num_z, v, why, status);
    IO_SET_EVALQUIET(quiet);
    if (status != ST_GOOD_STATUS || (kind != KEL_ANSWER_COUNT && kind != KEL_ANSWER_OFFERED)) return false;
    value = v;
    return true;
}

void KEL_SLICES_ANSWER(std::string_view answer, int32_t& value, bool& valid, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_SLICES_ANSWER V1.0 ";
    if (st_bad_entry(status, ID)) return;
    valid = false;
    std::string compact;
    // Media are named in any case ("dvd"): a name that is no variable as
    // typed stands for the medium of its upper-case name.
    for (char c : kel_media_case(answer, status))
        if (c != ' ' && c != '\t') compact += c;
    if (compact.empty() || compact.size() > static_cast<size_t>(IO_EVAL_MAX_LENGTH)) return;
    Text<IO_EVAL_MAX_LENGTH> expression(compact);
    int32_t length = static_cast<int32_t>(compact.size());
    int32_t error = 0, ivalue = 0, slength = 0;
    char type = ' ';
    bool lvalue = false;
    float rvalue = 0.0F;
    Text<256> svalue;
    IO_EVALUATE(false, length, expression, error, type, ivalue, lvalue, rvalue, slength, svalue, status);
    if (status != ST_GOOD_STATUS || error != 0 || type != 'i') return;
    value = ivalue;
    valid = true;
}

namespace {

// UTF-16 units of a UTF-8 name (bytes that are no UTF-8 count one each).
int64_t kel_utf16_units(std::string_view name) {
    int64_t units = 0;
    for (size_t i = 0; i < name.size();) {
        const auto b = static_cast<unsigned char>(name[i]);
        const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        units += n == 4 ? 2 : 1;
        i += std::min(n, name.size() - i);
    }
    return units;
}

// True when `answer` names a disc (the default proposal, a CD, is one).
bool kel_answer_names_disc(std::string_view answer) {
    if (SLEN(answer) == 0) return true;
    const std::string upper = IO_UPPER(answer);
    std::string word;
    for (size_t i = 0; i <= upper.size(); ++i) {
        const char c = i < upper.size() ? upper[i] : ' ';
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
            word += c;
            continue;
        }
        for (const KelMedium& m : KEL_MEDIA)
            if (m.sectors > 0 && word == m.name) return true;
        word.clear();
    }
    return false;
}

}  // namespace

std::vector<std::string> kel_check_disc_names(const std::string& base, int32_t slices, int32_t slice_bytes,
                                              int32_t num_z, std::string_view answer, int32_t& status) {
    if (status != ST_GOOD_STATUS || slices < 1) return {};
    // For a disc: an answer naming one, or as many slices as one takes.
    bool disc = kel_answer_names_disc(answer);
    for (const KelMedium& m : KEL_MEDIA)
        disc = disc || (m.sectors > 0 && slices == kel_media_slices(m.bytes, slice_bytes, num_z));
    if (!disc) return {};
    const int64_t pieces = (static_cast<int64_t>(num_z) + slices - 1) / slices;
    const size_t slash = base.rfind('/');
    const std::string stem = slash == std::string::npos ? base : base.substr(slash + 1);
    int digits = 4;
    for (int64_t v = pieces; v >= 10000; v /= 10) ++digits;
    // The longest name of the set: a piece's info file.
    const std::string longest = stem + "_" + std::string(static_cast<size_t>(digits) - 1, '0') + "1.vol.info";
    const int64_t units = kel_utf16_units(longest), tail = static_cast<int64_t>(longest.size() - stem.size());
    if (units <= KEL_JOLIET_UNITS) return {};
    if (units <= KEL_JOLIET_LONG_UNITS) {
        IO_WRITE("INFO: The name " + longest + " has " + std::to_string(units) + " characters: make the disc with", status);
        IO_WRITE("      xorriso's -joliet-long, which keeps " + std::to_string(KEL_JOLIET_LONG_UNITS) +
                     " in the Joliet names Windows reads (-J alone keeps " + std::to_string(KEL_JOLIET_UNITS) + ")",
                 status);
        return {};
    }
    // Lines short enough for a message box, which breaks only the first.
    const std::vector<std::string> lines = {
        "The name " + longest + " has " + std::to_string(units) + " characters:",
        "a disc's Joliet names, which Windows reads, keep " + std::to_string(KEL_JOLIET_LONG_UNITS) + " (xorriso",
        "-joliet-long), so there the pieces would lose their numbers.",
        "A volume name of at most " + std::to_string(KEL_JOLIET_LONG_UNITS - tail) +
            " characters fits, extension aside."};
    for (size_t i = 0; i < lines.size(); ++i) IO_WRITE((i == 0 ? "WARNING: " : "         ") + lines[i], status);
    return lines;
}
