// The widget library GS: graphics start-up and page layout, interface colours
// and colour tables, shapes and text boxes, message and warning boxes, menus,
// value prompts, scroll bars and the displayed data region.
// Everything is drawn through the graphics kernel (lg/lg.h) in page
// coordinates on the window workstation 1; no X header is needed here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "io/status.h"
#include "io/text.h"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

// Booleans in GS records: true -1 (all bits set), false 0, tested by the lowest bit.
constexpr int32_t GS_TRUE = -1;
constexpr int32_t GS_FALSE = 0;
inline bool gs_bool(int32_t v) { return (v & 1) != 0; }
inline int32_t gs_logical(bool b) { return b ? GS_TRUE : GS_FALSE; }

// Workstations: the window is always 1, a PostScript copy 2 (on file unit 17).
constexpr int32_t GS_WINDOW_WK = 1;
constexpr int32_t GS_PS_WK = 2;
constexpr int32_t GS_PS_UNIT = 17;
// Text-file unit used by the message box's "SAVE".
constexpr int32_t GS_MESSAGE_UNIT = 9;

// Kernel device types of the window (portrait, landscape).
constexpr int32_t GS_DEVICE_PORTRAIT = 11;
constexpr int32_t GS_DEVICE_LANDSCAPE = 12;

// GS colour numbers (1 to 15), mapped once to kernel colour indices.
constexpr int32_t GS_BLACK = 1;
constexpr int32_t GS_WHITE = 2;
constexpr int32_t GS_RED = 3;
constexpr int32_t GS_GREEN = 4;
constexpr int32_t GS_BLUE = 5;
constexpr int32_t GS_YELLOW = 6;
constexpr int32_t GS_MAGENTA = 7;
constexpr int32_t GS_CYAN = 8;
constexpr int32_t GS_ORANGE = 9;
constexpr int32_t GS_GREY = 10;
constexpr int32_t GS_BROWN = 11;
constexpr int32_t GS_VIOLET = 12;
constexpr int32_t GS_NUM_COLOURS = 15;

// Colour tables: choices 0 (none) to 11; computed image colours for kernel
// indices 0 to 255.
constexpr int32_t GS_MAX_LUTCHOICE = 11;
constexpr int32_t GS_LUT_SIZE = 256;

// Limits of the drawn-widget records.
constexpr int32_t GS_MAX_MENU_ITEMS = 100;
constexpr int32_t GS_MAX_SCROLL_BUTTONS = 10;
constexpr int32_t GS_SCROLL_BUTTONS = 6;

// Error codes of GS (added to GS_BASE unless a routine says otherwise).
constexpr int32_t GS_ERR_DIM = ST_ARRAY_DIM1;         // 1: array dimension below 1
constexpr int32_t GS_ERR_COUNT = ST_REGION_DIM1;      // 5: count outside 0..dimension
constexpr int32_t GS_ERR_LIMIT = ST_LIMIT_DIM1;       // 9: internal array limit exceeded
constexpr int32_t GS_ERR_X = ST_RELATION_DIM1;        // 13: x min / x max in the wrong order
constexpr int32_t GS_ERR_Y = ST_RELATION_DIM1 + 1;    // 14: y min / y max in the wrong order
constexpr int32_t GS_ERR_INT = ST_INT_RANGE1;         // 17: integer out of range
constexpr int32_t GS_ERR_REAL = ST_REAL_RANGE1;       // 21: real out of range
constexpr int32_t GS_ERR_INTERNAL = ST_BAD_INTERNAL;  // 1007: bad internal state

// Event kinds returned by GS_INP_SCROLLBAR.
constexpr int32_t GS_SCROLL_CLICK = 0;     // a click outside the bar's buttons (x, y returned)
constexpr int32_t GS_SCROLL_REPAINT = 2;   // the window must be repainted
constexpr int32_t GS_SCROLL_BUTTON = 3;    // a scroll-bar button (1 to 6) was pressed
constexpr int32_t GS_SCROLL_WHEEL = 4;     // a wheel step: the line button it stands for
constexpr int32_t GS_SCROLL_CLOSE = 5;     // Return or Escape: the box is done with
// The scroll-bar button (1 to 6) a key stands for (Page Up 5, Page Down 2,
// Home 6, End 1, with or without Shift); 0 for any other event.
int32_t gs_key_button(int32_t event);
                                           // (3 down, 4 up) and the pointer's x, y
// Lines a text or a list moves for one step of the wheel.
constexpr int32_t GS_WHEEL_LINES = 3;

// ---------------------------------------------------------------------------
// Records (process-wide, one definition each in the concern's .cpp)
// ---------------------------------------------------------------------------

// Window format: 0 portrait, 1 landscape (2 and 3 open the same windows as 0 and 1).
struct GsWindowFormat {
    int32_t FORMAT;
    int32_t RESERVED[3];
};
extern GsWindowFormat GS_WINDOWFORMAT;

// The GUI region, page coordinates: x min, y min, x max, y max.
struct GsInputRegion {
    float REGION[4];
};
extern GsInputRegion GS_INPUTREGION;

// Reference text width: page width of "iiii..MMWW" in the window's default font.
struct GsDocControl {
    float TEXT_WIDTH;
};
extern GsDocControl GS_DOC_CONTROL;

// Image colour counts handed to the kernel before the window opens.
struct GsDbJcolours {
    int32_t JCOLOURS[2];
};
extern GsDbJcolours GS_DB_JCOLOURS;

// Interface colours: kernel index and red, green, blue of GS colours 1 to 15 (index 0 here is colour 1).
struct GsDbColours {
    int32_t INDEX[GS_NUM_COLOURS];
    float DEFINITION[GS_NUM_COLOURS][3];
};
extern GsDbColours GS_DB_COLOURS;

// Colour-table choice (0 to 11) and number of colour levels.
struct GsComLut {
    int32_t CHOICE;
    int32_t LEVELS;
};
extern GsComLut GS_COM_LUT;
// The computed image colours, by kernel index 0 to 255, kept between calls.
extern float GS_LUT_TABLE[GS_LUT_SIZE][3];

// Page background: painted or not, and its GS colour.
extern int32_t GS_BACKGROUND_FILL;
extern int32_t GS_BACKGROUND_COLOUR;

// Message region, page coordinates.
struct GsMessagePosition {
    float REGION[4];
};
extern GsMessagePosition GS_MESSAGEPOSITION;

// Message box style.
struct GsMessageStyle {
    int32_t FRAME_LINE_COLOUR;
    int32_t FRAME_FILL_COLOUR;
    int32_t PANEL_FILL_COLOUR;
    int32_t FONT;
    int32_t TEXT_COLOUR;
    int32_t AUTO_SIZE;          // boolean
    float CHAR_HEIGHT;          // used when the size is not automatic
    float TEXT_ATT1;
    float TEXT_ATT2;
    float PITCH_FACTOR;         // line pitch = factor x character height
    int32_t RESERVED[6];
};
extern GsMessageStyle GS_MESSAGESTYLE;
// Name of the last text file written by "SAVE" (default of the next question).
extern Text<256> GS_MESSAGE_FILE;

// Menu colours and fonts: frame line, frame fill, button line, button fill,
// title colour, title font, item colour, item font.
struct GsMenuStyle {
    int32_t STYLE[8];
};
extern GsMenuStyle GS_MENUSTYLE;

// Menu layout: fill order (0 rows, 1 columns), columns, title and item widths in characters.
struct GsMenuLayout {
    int32_t ORDER;
    int32_t COLUMNS;
    int32_t TITLE_WIDTH;
    int32_t ITEM_WIDTH;
};
extern GsMenuLayout GS_MENULAYOUT;

// The last menu drawn, for hit tests (page coordinates).
struct GsDrawnMenu {
    float REGION[4];
    int32_t NUM_ITEMS;
    int32_t ORDER;
    float XMIN[GS_MAX_MENU_ITEMS];
    float YMIN[GS_MAX_MENU_ITEMS];
    float XMAX[GS_MAX_MENU_ITEMS];
    float YMAX[GS_MAX_MENU_ITEMS];
    float DEPTH;
    float ITEM_HEIGHT;
    int32_t NUM_TITLE;
};
extern GsDrawnMenu GS_DRAWN_MENU;

// The last scroll bar drawn (coordinates current when drawn); buttons 1 to 6 at [0..5].
struct GsDrawnScrollbar {
    float REGION[4];
    int32_t NUM_BUTTONS;
    float XMIN[GS_MAX_SCROLL_BUTTONS];
    float YMIN[GS_MAX_SCROLL_BUTTONS];
    float XMAX[GS_MAX_SCROLL_BUTTONS];
    float YMAX[GS_MAX_SCROLL_BUTTONS];
};
extern GsDrawnScrollbar GS_DRAWN_SCROLLBAR;

// Graph page position and displayed graph page position (page coordinates).
struct GsGpp {
    float GPP[4];
    float DGPP[4];
};
extern GsGpp GS_GPP;

// Displayed data region (data units).
struct GsDddr {
    float DDDR[4];
};
extern GsDddr GS_DDDR;

// PostScript output: a file is open; output is in colour.
struct GsPsfile {
    int32_t OPEN;
    int32_t RESERVED[3];
};
extern GsPsfile GS_PSFILE;
struct GsPostscript {
    int32_t COLOUR;
    int32_t RESERVED[3];
};
extern GsPostscript GS_POSTSCRIPT;

// A picture the value prompts keep above themselves: drawn with the prompt,
// again after the window was uncovered or a message box was shown, and
// copied with the prompt into a PostScript file by a click in the top left
// corner of the page. The drawing routine uses page coordinates and leaves
// the transformation as it found it. Null: no picture (the default).
using GsBackdropDraw = void (*)(int32_t& status);
// Told the text of the next value prompt's field after every change the user
// makes to it (a key typed, deleted, pasted, recalled), so that the picture
// can follow the answer being typed; it may draw above the prompt (page
// coordinates, transformation left as found). A prompt takes it for its own
// field alone: prompts asked while it is shown (a copy's file name) see none.
using GsFieldWatch = void (*)(std::string_view field, int32_t& status);
struct GsDbBackdrop {
    GsBackdropDraw DRAW;
    GsFieldWatch WATCH;
};
extern GsDbBackdrop GS_DB_BACKDROP;

// ---------------------------------------------------------------------------
// Graphics start-up and page layout
// ---------------------------------------------------------------------------

// Opens the kernel and the window as active workstation 1, maps the colours and
// measures the reference text width; a failing kernel or window leaves the status bad.
void GS_OPEN_GRAPHICS(int32_t& status);
// Defaults, command-line options and LG_OPEN, without any workstation.
void GS_OPEN_NOTERM(int32_t& status);
// Closes workstation 1, finishes any PostScript file, closes the kernel.
void GS_CLOSE_GRAPHICS(int32_t& status);
// Resets every GS setting to its default.
void GS_DEF_GRAPHICS(int32_t& status);
// Resets background, displayed data region and graph page positions.
void GS_DEF_ATTRIBUTES(int32_t& status);
// Reads the landscape and colour-count options of the command line
// ("WARNING: Bad command line option" for a bad number; status stays good).
void GS_MSET_OPTIONS(int32_t& status);
// What GS_MSET_OPTIONS makes of one command-line word: no window option, a
// landscape option, a colour-count option (the count, clamped to 16..256,
// in `colours`) or a colour option whose count is no whole number.
constexpr int32_t GS_OPTION_NONE = 0;
constexpr int32_t GS_OPTION_LANDSCAPE = 1;
constexpr int32_t GS_OPTION_COLOURS = 2;
constexpr int32_t GS_OPTION_BAD_COLOURS = 3;
int32_t gs_window_option(std::string_view word, int32_t& colours);
// Switches window format, graph page position, message and GUI regions to landscape.
void GS_MSET_LANDSCAPE(int32_t& status);
// Window format code: store (no validation), inquire, default 0.
void GS_SET_WINDOWFORMAT(int32_t format, int32_t& status);
void GS_INQ_WINDOWFORMAT(int32_t& format, int32_t& status);
void GS_DEF_WINDOWFORMAT(int32_t& status);
// GUI region: store (no validation), inquire, default (0, 0, 0.7071, 0.15).
void GS_SET_GUIREGION(float xmin, float ymin, float xmax, float ymax, int32_t& status);
void GS_INQ_GUIREGION(float& xmin, float& ymin, float& xmax, float& ymax, int32_t& status);
void GS_DEF_GUIREGION(int32_t& status);
// Makes all output visible on the window.
void GS_UPDATE(int32_t& status);
// Example host names for the "xhost" advice when the window cannot open:
// this computer's name and a plausible name of the X terminal.
void GS_INQ_HOSTNAMES(TextRef host, TextRef terminal, int32_t& status);

// ---------------------------------------------------------------------------
// Colours and colour tables
// ---------------------------------------------------------------------------

// Sets the fifteen default interface colours and maps them.
void GS_DEF_COLOURS(int32_t& status);
// Maps the fifteen definitions to kernel indices (13, 14, 15 always 0, 1, -1).
void GS_CAL_COLOURS(int32_t& status);
// Stores the colour-table choice and levels; status 17 for a choice outside 0 to 11.
void GS_SET_LUTCHOICE(int32_t choice, int32_t levels, int32_t& status);
void GS_INQ_LUTCHOICE(int32_t& choice, int32_t& levels, int32_t& status);
// Choice 2, levels = size of the kernel's image colour range.
void GS_DEF_LUTCHOICE(int32_t& status);
// Computes the chosen table over the kernel's image range and sends it to the kernel.
void GS_COLOURS(int32_t& status);
// Interpolates n control colours (control[3*(j-1)+c]) into output entries
// first..last (output[3*i+c]) with `levels` levels. Status 140001 (control
// dimension < 1), 140005 (n outside 1..dimension), 140013 (first > last),
// 140017 (first < 0 or last beyond the output table).
void GS_CAL_COLOURTABLE(int32_t control_dim, int32_t n, const float* control, int32_t first, int32_t last,
                        int32_t levels, int32_t output_dim, float* output, int32_t& status);
// Kernel colour index of a GS colour number (0 for numbers outside 1..15).
int32_t gs_colour_index(int32_t colour);

// ---------------------------------------------------------------------------
// Shapes, styles, buttons and text boxes
// ---------------------------------------------------------------------------

// Fill colour; status 140017 for a style outside 0..4 or a negative colour.
void GS_FILLSTYLE(int32_t style, int32_t colour, int32_t& status);
// Line style, width and colour; 140021 for width <= 0, 140017 for a negative colour.
void GS_LINESTYLE(int32_t style, float width, int32_t colour, int32_t& status);
// Text font, colour, height, alignment and up vector; 140021 (and a console
// line) for a height <= 0.
void GS_TEXTSTYLE(int32_t font, int32_t colour, float height, float unused1, float unused2, int32_t unused3,
                  int32_t horizontal, int32_t vertical, float up_x, float up_y, int32_t& status);
// Rectangle, line and triangle with the current attributes.
void GS_RECTANGLE(float xmin, float ymin, float xmax, float ymax, bool outline, bool fill, int32_t& status);
void GS_LINE(float x1, float y1, float x2, float y2, int32_t& status);
void GS_TRIANGLE(float x1, float y1, float x2, float y2, float x3, float y3, bool outline, bool fill,
                 int32_t& status);
// Bevelled button, raised for depth > 0, pressed otherwise; 140013 / 140014 for bad corners.
void GS_BUTTON(float xmin, float ymin, float xmax, float ymax, float depth, int32_t& status);
// Bevelled button with its label centred on the face (caller's text attributes).
void GS_STRINGBUTTON(float xmin, float ymin, float xmax, float ymax, float depth, std::string_view label,
                     int32_t& status);
// An inactive prompt box of n lines drawn as large as the box allows,
// up to a quarter above `least` (lines are broken beforehand to fit at it).
void gs_prompt_at_least(float least, int32_t n, TextArray lines, float xmin, float ymin, float xmax, float ymax,
                        int32_t& status);
// Width in page units of the widest of the n lines in the text style now
// set, measured in the window's font (0 without a window).
float gs_widest_line(int32_t n, TextArray lines, int32_t& status);
// The height, at most `height`, at which the widest of the n lines measures
// at most `room` across; style(h) sets the text style for a height and is
// left set for the height returned. Without a window `height` stays.
float gs_fit_height(float height, float room, int32_t n, TextArray lines, const std::function<void(float)>& style,
                    int32_t& status);
// One line that must fit `room` across at `height`: it is made smaller,
// but not below `least`; beyond that the characters after its first
// `keep` bytes give way, from the start, to "…", so that the end of a
// path (the folder or file it names) stays. style(h) sets the text style
// for a height and is left set for the line returned. Without a window the
// line stays whole at `height`.
std::string gs_fit_path(std::string_view text, size_t keep, float height, float least, float room,
                        const std::function<void(float)>& style, int32_t& status);
// One line in a plain text box (black on white, blue outline) that ends in a
// path: as GS_PROMPT draws one line, but never smaller than 70 % of the
// height a line of 32 characters gets there, the start of the path after the
// first `keep` bytes giving way to "…" instead.
void gs_path_prompt(std::string_view text, size_t keep, float xmin, float ymin, float xmax, float ymax,
                    int32_t& status);
// Text box of n lines in page coordinates: active (blue on a yellow raised
// button) or plain (black on white, blue outline). 140001, 140005, 140013, 140014.
void GS_PROMPT(bool active, int32_t dim, int32_t n, TextArray lines, float xmin, float ymin, float xmax,
               float ymax, int32_t& status);
// Clears the window and paints the page in the background colour (when filling is on).
void GS_BACKGROUND(int32_t& status);
void GS_SET_BACKGROUND(bool fill, int32_t colour, int32_t& status);
void GS_INQ_BACKGROUND(bool& fill, int32_t& colour, int32_t& status);

// ---------------------------------------------------------------------------
// Message boxes and warnings
// ---------------------------------------------------------------------------

// Shows n lines in the message region with "O.K.", "SAVE" and, when needed, a
// scroll bar; waits until "O.K." is clicked. 140001, 140005.
void GS_MESSAGE(int32_t dim, int32_t n, TextArray lines, int32_t& status);
// Draws the message box from line `first`; returns the text area, the "O.K."
// and "SAVE" boxes and the lines per page. 140001, 140005, 140013, 140014.
void GS_DRAW_MESSAGE(int32_t dim, int32_t n, TextArray lines, int32_t first, float xmin, float ymin,
                     float xmax, float ymax, float text_area[4], float ok_box[4], float save_box[4],
                     int32_t& per_page, int32_t& status);
// Red warning box in a region; waits for a click inside "O.K.". 140001, 140005, 140013, 140014.
void GS_WARNING(bool flag, float xmin, float ymin, float xmax, float ymax, int32_t dim, int32_t n,
                TextArray lines, int32_t& status);
// Warning in the GUI region. 140001, 140005.
void GS_FWARNING(int32_t dim, int32_t n, TextArray lines, int32_t& status);
// Draws the warning box; returns the "O.K." box.
void GS_DRAW_WARNING(bool flag, float xmin, float ymin, float xmax, float ymax, int32_t dim, int32_t n,
                     TextArray lines, float ok_box[4], int32_t& status);
// Message region: set (140013, 140014), inquire, default (0, 0, 0.7071, 1).
void GS_SET_MESSAGE(float xmin, float ymin, float xmax, float ymax, int32_t& status);
void GS_INQ_MESSAGE(float& xmin, float& ymin, float& xmax, float& ymax, int32_t& status);
void GS_DEF_MESSAGE(int32_t& status);
// Message style: defaults and the ten fields.
void GS_DEF_MESSAGESTYLE(int32_t& status);
void GS_INQ_MESSAGESTYLE(int32_t& frame_line, int32_t& frame_fill, int32_t& panel_fill, int32_t& font,
                         int32_t& text_colour, bool& auto_size, float& char_height, float& att1, float& att2,
                         float& pitch_factor, int32_t& status);

// ---------------------------------------------------------------------------
// Menus
// ---------------------------------------------------------------------------

// Draws a framed menu with title lines and a grid of buttons and records it
// for hit tests. 140001, 140005, 140009 (over 100 items), 140013, 140014.
void GS_MENU(int32_t max_title, int32_t num_title, TextArray title, int32_t max_items, int32_t num_items,
             TextArray items, float xmin, float ymin, float xmax, float ymax, int32_t& status);
// Button of the last menu under a point in world coordinates (0 for none).
void GS_CAL_MENUCHOICE(float x, float y, bool& inside, int32_t& choice, int32_t& status);
// Menu layout: set (140017 for a bad value), inquire, default (0, 1, 40, 20).
void GS_SET_MENULAYOUT(int32_t order, int32_t columns, int32_t title_width, int32_t item_width,
                       int32_t& status);
void GS_INQ_MENULAYOUT(int32_t& order, int32_t& columns, int32_t& title_width, int32_t& item_width,
                       int32_t& status);
void GS_DEF_MENULAYOUT(int32_t& status);
// Menu style: the eight colours and fonts, defaults.
void GS_INQ_MENUSTYLE(int32_t style[8], int32_t& status);
void GS_DEF_MENUSTYLE(int32_t& status);

// ---------------------------------------------------------------------------
// Value prompts
// ---------------------------------------------------------------------------

// Asks for a text in the GUI region with "CANCEL", "HELP" and "O.K.".
// Cancel: user-escape status. An assignment answer: no-answer status.
void GS_INPS(bool has_default, std::string_view prompt, int32_t num_help, TextArray help, int32_t num_error,
             TextArray error_text, int32_t code, int32_t& nchars, TextRef string, int32_t& status);
// GS_INPS without the character count.
void GS_INPC(bool has_default, std::string_view prompt, int32_t num_help, TextArray help, int32_t num_error,
             TextArray error_text, int32_t code, TextRef string, int32_t& status);
// Asks for an integer (optionally within minimum..maximum) until a valid one
// is given; an assignment answer is remembered and the question asked again.
// An answer with an operator or bracket is evaluated as an integer expression.
// Cancel: user-escape status, value unchanged.
void GS_INPI(bool range, int32_t minimum, int32_t maximum, bool has_default, std::string_view prompt,
             int32_t num_help, TextArray help, int32_t num_error, TextArray error_text, int32_t& value,
             int32_t& status);
// Sets (or with null clears) the picture the value prompts keep above themselves.
void GS_SET_BACKDROP(GsBackdropDraw draw, int32_t& status);
// Sets (or with null clears) the routine told the field's text while the
// next value prompt is edited.
void GS_SET_FIELD_WATCH(GsFieldWatch watch, int32_t& status);
// Shows n lines as a plain text box over the GUI region without waiting. 140001, 140005.
void GS_FPROMPT(int32_t dim, int32_t n, TextArray lines, int32_t& status);
// Lines of a prompt's question: one line up to 50 characters, otherwise split
// at the first blank from character 40 on (when one lies before the last two
// characters); chars is the length the text height is computed for.
void gs_split_question(std::string_view prompt, std::string_view& line1, std::string_view& line2, int32_t& chars);

// ---------------------------------------------------------------------------
// Scroll bars
// ---------------------------------------------------------------------------

// Draws a six-button scroll bar and records it. 140013, 140014.
void GS_SCROLLBAR(float xmin, float ymin, float xmax, float ymax, bool vertical, int32_t& status);
// Draws a bar's track (white) with a blue mark sized and placed by the part
// in view: `shown` lines (or characters) of `total` from `first` on (1 the
// first), the start at the top of a vertical track and at the left of a
// horizontal one. 140013, 140014.
void GS_SCROLLMARK(float xmin, float ymin, float xmax, float ymax, bool vertical, int32_t first, int32_t shown,
                   int32_t total, int32_t& status);
// The first line (or character) that puts the middle of such a mark at the
// point (x, y) of its track, from 1 to total - shown + 1. 140013, 140014.
void GS_CAL_SCROLLMARK(float xmin, float ymin, float xmax, float ymax, bool vertical, float x, float y,
                       int32_t shown, int32_t total, int32_t& first, int32_t& status);
// Button of the last bar under a point (0 for none, in_bar whether inside the bar).
void GS_CAL_SCROLLBAR(float x, float y, bool& in_bar, int32_t& button, int32_t& status);
// Waits for a click, a wheel step or a repaint request: kind 3 with a
// button, 0 with the click position, 4 with the line button a wheel step
// stands for and the pointer's position, 2 for a repaint. 141007 when the
// kernel gives no event.
void GS_INP_SCROLLBAR(int32_t mode, int32_t& kind, int32_t& button, float& x, float& y, int32_t& status);

// ---------------------------------------------------------------------------
// PostScript output state
// ---------------------------------------------------------------------------

// Whether a PostScript file is open: set, inquire, default false.
void GS_SET_PSFILE(bool open, int32_t& status);
void GS_INQ_PSFILE(bool& open, int32_t& status);
void GS_DEF_PSFILE(int32_t& status);
// PostScript colour output: default true; inquire (the two integers are always 0).
void GS_DEF_POSTSCRIPT(int32_t& status);
void GS_INQ_POSTSCRIPT(bool& colour, int32_t& value1, int32_t& value2, int32_t& status);
// Finishes and closes an open PostScript file (nothing when none is open).
void GS_CLOSE_PS(int32_t& status);

// ---------------------------------------------------------------------------
// Displayed data region and graph page position
// ---------------------------------------------------------------------------

// Graph page position and displayed position; 140013 / 140014 unless min < max.
void GS_SET_GPP(float xmin, float ymin, float xmax, float ymax, int32_t& status);
void GS_SET_DGPP(float xmin, float ymin, float xmax, float ymax, int32_t& status);
void GS_INQ_DGPP(float& xmin, float& ymin, float& xmax, float& ymax, int32_t& status);
void GS_DEF_GPP(int32_t& status);
// Displayed data region; 140013 / 140014 when min > max (equal bounds accepted).
void GS_SET_DDDR(float xmin, float ymin, float xmax, float ymax, int32_t& status);
void GS_INQ_DDDR(float& xmin, float& ymin, float& xmax, float& ymax, int32_t& status);
#include "gs/fileselection.h"
