// The way back in the window: a piece, a piece's info file or a set's
// manifest chosen in the file selection shows its set (the pieces found and
// missing, the size the set records) and offers JOIN, VERIFY or CANCEL.
// JOIN asks for the volume's folder in the selection's folder mode; both run
// as the headless --join and --verify do, with the progress bar, and end in a
// box naming the result or the reason; then the selection comes back.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/kel.h"
#include "app/kel_graphics.h"
#include "gs/gs.h"
#include "io/io.h"
#include "lg/lg.h"

namespace {

// The set the window shows above the question.
KelSetView kel_shown;

std::string kel_folder_part(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The folder's full name, ending in '/'.
std::string kel_full_folder(const std::string& path) {
    const std::string folder = kel_folder_part(path);
    char* full = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (full == nullptr) return folder;
    std::string name = full;
    std::free(full);
    return name.ends_with('/') ? name : name + "/";
}

// Pieces by their names, runs of numbers as "v_0001.vol to v_0003.vol";
// after eight runs the rest is counted.
std::string kel_piece_names(const std::string& stem, const std::vector<int64_t>& numbers) {
    std::string text;
    int32_t runs = 0;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (runs == 8) {
            text += ", and " + std::to_string(numbers.size() - i) + " more";
            break;
        }
        const auto name = [&](int64_t n) { return kel_subvolume_name(stem, static_cast<int32_t>(n)); };
        text += (runs > 0 ? ", " : "") + name(numbers[i]);
        if (j > i) text += (j == i + 1 ? ", " : " to ") + name(numbers[j]);
        ++runs;
        i = j + 1;
    }
    return text;
}

std::string kel_count_of(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What the window says of the set, one text a line (wrapped in the box).
std::vector<std::string> kel_set_texts(const KelSetView& v) {
    const std::string stem = v.base.substr(kel_folder_part(v.base).size());
    std::vector<std::string> t = {"SET OF SUB-VOLUMES " + stem + "_*.vol", "Folder: " + kel_full_folder(v.base)};
    const int64_t all = v.pieces > 0 ? v.pieces : static_cast<int64_t>(v.found.size() + v.missing.size());
    t.push_back("Found: " + std::to_string(v.found.size()) + " of " + kel_count_of(all, "sub-volume", "sub-volumes") +
                (v.found.empty() ? "" : ": " + kel_piece_names(stem, v.found)));
    t.push_back("Missing: " + (v.missing.empty() ? std::string("none") : kel_piece_names(stem, v.missing)));
    if (v.num_z > 0)
        t.push_back(std::string(v.pieces > 0 ? "Recorded size: " : "Size: ") +
                    kel_count_of(v.num_z, "slice", "slices") + ", " + std::to_string(v.bytes) + " bytes" +
                    (v.num_x > 0 ? " (slices of " + std::to_string(v.num_x) + " * " + std::to_string(v.num_y) +
                                       " pixels)"
                                 : ""));
    else
        t.push_back("Recorded size: none (the pieces carry no record of their set)");
    if (!v.manifest.empty()) t.push_back("Checksums: " + v.manifest.substr(kel_folder_part(v.manifest).size()));
    t.push_back(v.volume.empty() ? "No volume " + stem + ".vol beside the set: VERIFY asks for it"
                                 : "Volume beside the set: " + stem + ".vol (VERIFY compares it)");
    if (!v.refusal.empty()) t.push_back("CANNOT BE JOINED: " + v.refusal);
    return t;
}

// Draws the set above the question (the backdrop of the prompt): the area
// over the GUI region painted white, the texts from its top, as large as
// the longest line allows and never larger than the window's other texts.
void kel_draw_set(int32_t& status) {
    std::vector<Text<80>> lines = kel_box_lines(kel_set_texts(kel_shown));
    const auto n = static_cast<int32_t>(lines.size());
    LG_UNITYTRANSFORM(true, status);
    float xmax = 0.0F, ymax = 0.0F, g[4] = {};
    LG_INQ_MAXPC(GS_WINDOW_WK, xmax, ymax, status);
    GS_INQ_GUIREGION(g[0], g[1], g[2], g[3], status);
    GS_FILLSTYLE(1, GS_WHITE, status);
    GS_LINESTYLE(1, 1.0F, GS_BLACK, status);
    GS_RECTANGLE(0.0F, g[3], xmax, ymax, false, true, status);
    const float margin = 0.03F * xmax;
    const float pitch = std::min(0.03F, (ymax - g[3] - 2.0F * margin) / static_cast<float>(n + 1));
    const float height = gs_fit_height(
        0.7F * pitch, xmax - 2.0F * margin, n, TextArray(lines.data(), n),
        [&](float h) { GS_TEXTSTYLE(1, GS_BLACK, h, 1.0F, 0.0F, 3, 1, 1, 0.0F, 1.0F, status); }, status);
    for (int32_t i = 0; i < n; ++i) {
        // The heading in blue, the reason a join would be refused in red.
        const std::string_view line = lines[static_cast<size_t>(i)].view();
        const int32_t colour = i == 0 ? GS_BLUE : line.starts_with("CANNOT BE JOINED") ? GS_RED : GS_BLACK;
        GS_TEXTSTYLE(1, colour, height, 1.0F, 0.0F, 3, 1, 1, 0.0F, 1.0F, status);
        LG_TEXT(margin, ymax - margin - static_cast<float>(i) * pitch, line, status);
    }
    LG_UNITYTRANSFORM(false, status);
}

// A box of texts (wrapped), closed by O.K. or Return.
void kel_outcome_box(const std::vector<std::string>& texts, int32_t& status) {
    std::vector<Text<80>> lines = kel_box_lines(texts);
    const auto n = static_cast<int32_t>(lines.size());
    GS_MESSAGE(n, n, TextArray(lines.data(), n), status);
}

// The answer to "JOIN OR VERIFY THE SET?": 1 join, 2 verify, 0 cancelled.
int32_t kel_ask_join(int32_t& status) {
    const std::string stem = kel_shown.base.substr(kel_folder_part(kel_shown.base).size());
    Text<80> help[6] = {Text<80>("JOIN writes the volume " + stem + ".vol and its info file into a"),
                        Text<80>("folder chosen next (the selection's folder mode), after checking"),
                        Text<80>("the set whole; an existing file is never written over."),
                        Text<80>("VERIFY compares the set slice by slice with the volume it was"),
                        Text<80>("cut from: " + stem + ".vol beside it, or one chosen next."),
                        Text<80>("CANCEL or Escape goes back to the file selection.")};
    Text<80> error("Enter JOIN or VERIFY");
    Text<20> answer("JOIN");
    for (;;) {
        GS_INPC(true, "JOIN THE SUB-VOLUMES, OR VERIFY THEM? (JOIN OR VERIFY)", 6, TextArray(help), 1,
                TextArray(error.c, 80, 1), 1, answer, status);
        if (status == ST_NO_ANSWER) {  // an assignment: ask again
            status = ST_GOOD_STATUS;
            continue;
        }
        if (status == ST_USER_ESCAPE) {
            status = ST_GOOD_STATUS;
            return 0;
        }
        if (status != ST_GOOD_STATUS) return 0;
        std::string a(answer.used());
        for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (a == "JOIN" || a == "J") return 1;
        if (a == "VERIFY" || a == "V") return 2;
        // Anything else: said, and asked again with the help.
        std::vector<Text<80>> lines = {Text<80>("\"" + std::string(answer.used()) + "\" is neither JOIN nor VERIFY"),
                                       Text<80>()};
        lines.insert(lines.end(), help, help + 6);
        const auto n = static_cast<int32_t>(lines.size());
        GS_MESSAGE(n, n, TextArray(lines.data(), n), status);
        answer = "JOIN";
    }
}

// The volume to verify the set against, chosen in the file selection from
// the set's folder; false when the user gave up.
bool kel_choose_volume(std::string& volume, int32_t& status) {
    Text<80> prompt("SELECT THE VOLUME THE SUB-VOLUMES WERE CUT FROM");
    Text<80> info[4] = {Text<80>("Choose the volume file to compare the sub-volumes with, slice"),
                        Text<80>("by slice. Its name must be the set's with .vol (or another"),
                        Text<80>("extension): the sub-volumes of v.vol are v_0001.vol, ..."),
                        Text<80>("CANCEL goes back to the question.")};
    Text<256> name(kel_full_folder(kel_shown.base));
    int32_t retstat = 0, length = 0;
    GS_FILESELECTION(1, 1, TextArray(prompt.c, 80, 1), 4, 4, TextArray(info), 1, false, retstat, name, length,
                     status);
    if (status != ST_GOOD_STATUS || retstat != 0) return false;
    volume = kel_volume_of(std::string(name.view().substr(0, static_cast<size_t>(std::clamp(length, 0, name.size())))));
    return true;
}

}  // namespace

bool kel_window_set(const std::string& chosen, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_WINDOW_SET V1.0 ";
    if (st_bad_entry(status, ID)) return false;
    KelSetView view;
    if (!kel_set_view(chosen, view, status)) return false;
    kel_shown = view;
    // No volume's preview: the progress of the join draws none.
    KEL_DB_PREVIEW = KelDbPreview{};
    for (const std::string& t : kel_set_texts(view)) IO_WRITE("INFO: " + t, status);
    // The join names the set by a piece: the first one there.
    const std::string piece =
        kel_subvolume_name(view.base, static_cast<int32_t>(view.found.empty() ? 1 : view.found.front()));
    for (bool asked = false; !asked && status == ST_GOOD_STATUS;) {
        kel_background(status);
        GS_SET_BACKDROP(kel_draw_set, status);
        const int32_t choice = kel_ask_join(status);
        GS_SET_BACKDROP(nullptr, status);
        if (choice == 0 || status != ST_GOOD_STATUS) break;
        // Where the volume goes, or which volume the set is compared with;
        // CANCEL there asks the question again.
        std::string target;
        if (choice == 1 && view.refusal.empty()) {
            target = kel_full_folder(view.base);
            int32_t retstat = 0;
            kel_select_folder(target, retstat, status);
            if (status != ST_GOOD_STATUS || retstat != 0) continue;
        } else if (choice == 2) {
            target = view.volume;
            if (target.empty() && !kel_choose_volume(target, status)) continue;
        }
        asked = true;
        // The set's texts stay above the progress; the join reads its
        // output folder, the verification the folder of the set.
        kel_background(status);
        kel_draw_set(status);
        GS_UPDATE(status);
        const std::string was = KEL_DB_OUTPUT.FOLDER;
        KEL_DB_OUTPUT.FOLDER = choice == 1 ? target : kel_full_folder(view.base);
        std::vector<std::string> lines;
        const int32_t code = kel_join_outcome(choice == 2, choice == 1 ? piece : target, lines);
        KEL_DB_OUTPUT.FOLDER = was;
        // The INFO line of a complete run, without its "INFO: Join
        // complete: ", under the box's heading.
        std::vector<std::string> texts;
        if (code == 0) {
            std::string line = lines.empty() ? std::string() : lines.front();
            const size_t colon = line.find(": ", line.find(": ") + 2);
            if (colon != std::string::npos) line = line.substr(colon + 2);
            if (!line.empty()) line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
            const std::string stem = view.base.substr(kel_folder_part(view.base).size());
            texts = {choice == 1 ? "JOIN COMPLETE" : "VERIFIED", "", line,
                     "Sub-volumes: " + kel_piece_names(stem, view.found) + " in " + kel_full_folder(view.base)};
        } else {
            texts = {choice == 1 ? "NOTHING WAS JOINED" : "NOT VERIFIED", ""};
            if (lines.empty()) lines = {"The console names the reason."};
            texts.insert(texts.end(), lines.begin(), lines.end());
        }
        kel_outcome_box(texts, status);
    }
    return true;
}
