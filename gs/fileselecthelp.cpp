// The help text of the file-selection widget and the routine that shows it
// in a message box (in the fixed-pitch font, so that the small drawings of
// the scroll-bar buttons line up).
#include "gs/gs.h"
#include "io/io.h"
#include "lg/lg.h"

// Each line at most 60 characters; unused lines are null.
const char* const GS_FILESELECT_HELP[GS_SEL_HELP_LINES] = {
    "----------------------------------------",
    "INTERACTIVE FILE SELECTION GRAPHICS MENU",
    "----------------------------------------",
    "",
    "This window lets you move around the directory tree and",
    "choose a file, to be read as input or written as output.",
    "",
    "At the top are the lines saying which file is wanted. Below",
    "them the line \"DIRECTORY:\" shows the current directory.",
    "",
    "THE TWO LISTS",
    "",
    "The list on the left holds the sub-directories of the",
    "current directory; the list on the right holds its files.",
    "The files shown can be limited to one type (see TYPES) and",
    "filtered by a name pattern (see FILTER). A list with",
    "nothing to show is a white box saying so, for example",
    "\"NO SUB-DIRECTORIES\" or \"NO SELECTED FILES\".",
    "",
    "Blue text on a yellow background means active: it can be",
    "clicked. Black text on white is for reading only.",
    "",
    "SCROLL BARS",
    "",
    "A list too long for its box gets a vertical scroll bar of",
    "six buttons, from top to bottom:",
    "",
    "  [ -^ ]  bar and arrow: go to the first line",
    "  [ ^^ ]  one page up (two lines stay in view)",
    "  [ ^  ]  one line up",
    "  [ v  ]  one line down",
    "  [ vv ]  one page down (two lines stay in view)",
    "  [ v- ]  arrow and bar: go to the last page",
    "",
    "A list with names too wide for its box gets a horizontal",
    "scroll bar of six buttons, from left to right:",
    "",
    "  [ |< ]  show the names from their first character",
    "  [ << ]  10 characters to the left",
    "  [ <  ]  1 character to the left",
    "  [  > ]  1 character to the right",
    "  [ >> ]  10 characters to the right",
    "  [ >| ]  show the ends of the longest names",
    "",
    "MOVING BETWEEN DIRECTORIES",
    "",
    "Click a name in the left list to enter that sub-directory.",
    "Click \"UP DIR\" to climb to the directory above.",
    "",
    "Click \"UPDATE\" to read both lists again: useful for a",
    "directory that receives new files, for example while data",
    "are being collected.",
    "",
    "CHOOSING A FILE",
    "",
    "Click a name in the right list to choose that file.",
    "Or type a name in the field \"File Name (Optional)\" at the",
    "bottom and press <RETURN>. A typed name may carry a",
    "directory (data/scan.vol, ../scan.vol, ~/scan.vol or a full",
    "path); a typed directory name enters that directory.",
    "",
    "Press <TAB> to complete a typed beginning: the field takes",
    "the longest beginning shared by all matching files and",
    "sub-directories. A second <TAB> shows only the matching",
    "files. A beginning that matches one sub-directory alone",
    "enters it.",
    "",
    "When the program asks for it, a confirmation question",
    "follows a click on a file: answer \"YES\" to take the file or",
    "\"NO\" to go on choosing.",
    "",
    "THE MENU",
    "",
    "CANCEL: leave without choosing a file.",
    "?:      a short list of the menu commands.",
    "HELP:   what the program wants this file for.",
    "INFO:   this text.",
    "",
    "TYPES:  show only files of one type. Enter the file",
    "        extension without the point, for example vol for",
    "        files ending in .vol. Delete all the characters of",
    "        the answer to remove the selection and show all",
    "        types again.",
    "",
    "FILTER: show only files whose names match a pattern. An",
    "        asterisk (*) stands for any run of characters: f*",
    "        shows names starting with f, *.vol names ending in",
    "        .vol, *scan* names containing scan. Delete all the",
    "        characters to stop filtering.",
    "",
    "Types and patterns are case-sensitive: VOL does not select",
    "scan.vol. Both stay in force until they are changed.",
    "",
    "The box beside the menu shows the type and the pattern in",
    "force.",
};

// Copies the null-ended help table into fixed-width lines, then either writes them out one by one
// or hands them to GS_MESSAGE in one call. The INFO command of the selection calls it with
// graphical true and marks its pass for a redraw itself; nothing here draws the widget again.
void GS_HELPFILESELECT(bool graphical, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_HELPFILESELECT V0.2 ";
    // A status that is already bad on entry ends the call here, before a line is copied or a font
    // is changed.
    if (st_bad_entry(status, ID)) return;
    static Text<GS_SEL_HELP_WIDTH> lines[GS_SEL_HELP_LINES];
    int32_t n = 0;
    // The bound is tested before the entry is read: a table filled to its last line has no null to
    // stop at. An empty string is not a null, so blank lines count: at n = 3 the entry is "", it
    // is copied, and n becomes 4.
    while (n < GS_SEL_HELP_LINES && GS_FILESELECT_HELP[n] != nullptr) {
        lines[n] = GS_FILESELECT_HELP[n];
        ++n;
    }
    // Plain output leaves before the font changes below, so this path has nothing to set back.
    if (!graphical) {
        for (int32_t i = 0; i < n; ++i) IO_WRITE(lines[i], status);
        return;
    }
    // The message box draws in its style's font: the help is shown with the
    // fixed-pitch font 2 there and in the kernel, both set back afterwards.
    int32_t font = 1;
    // The 1 given to font above is what would be set back at the end if this inquiry left the
    // variable untouched.
    LG_INQ_TEXTFONT(font, status);
    LG_TEXTFONT(2, status);
    // GS_MESSAGESTYLE is shared with the program's other message boxes, so its font has to be read
    // before the next line overwrites it; otherwise later boxes would keep font 2.
    const int32_t style_font = GS_MESSAGESTYLE.FONT;
    GS_MESSAGESTYLE.FONT = 2;
    // The first argument is the table's dimension, the second the number of lines in use. The call
    // must stay between the font change and the two lines that undo it.
    GS_MESSAGE(GS_SEL_HELP_LINES, n, TextArray(lines), status);
    // No return stands between the change and this point, so a failure in GS_MESSAGE still gets
    // here. This is a plain assignment and does not depend on status.
    GS_MESSAGESTYLE.FONT = style_font;
    LG_TEXTFONT(font, status);
}
