// kel_cut: cuts a raw volume of 4-byte values into sub-volumes that each fit
// a 650 Mbyte CD, writing an info file beside every sub-volume. The routines
// here are the program's own; main.cpp reads the command line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/status.h"
#include "io/text.h"

// Status base of the application family ("AP: Applications" in the report).
constexpr int32_t KEL_BASE = 80000;

constexpr std::string_view KEL_VERSION = "1.0";
// The defaults file; its one entry VOLUME_FILE names the last volume chosen.
constexpr std::string_view KEL_DEFAULTS_FILE = "~/.kel_cut.def";
constexpr std::string_view KEL_VOLUME_KEY = "VOLUME_FILE";
// The window's frame position and client size the user gave it: "x y width height".
constexpr std::string_view KEL_WINDOW_KEY = "WINDOW_GEOMETRY";
// First line of every volume and sub-volume info file.
constexpr std::string_view KEL_INFO_HEADER = "! KEL_SLAVE VOLUME INFO FILE";
// Largest info file read: an info file holds a few lines, and a larger one
// (a volume given the name of an info file, say) is refused, not parsed.
constexpr int64_t KEL_INFO_MAX_BYTES = int64_t{1} << 20;
// Bytes on one 650 Mbyte CD (650 * 1048576).
constexpr int32_t KEL_CD_BYTES = 681574400;
// Text-file channels: info file written, info file read.
constexpr int32_t KEL_WRITE_CHANNEL = 10;
constexpr int32_t KEL_READ_CHANNEL = 12;

// State of the run. ENDED: a routine ended the program early (its message is
// printed; no graphics close, defaults save or status report follows).
// WINDOW: the run asks its questions in the window (else headless).
struct KelDbRun {
    bool ENDED;
    bool WINDOW;
    bool GAVE_UP;  // the user cancelled the dialogue: the window and the defaults are closed as usual
};
extern KelDbRun KEL_DB_RUN;

// What the cut writes besides the pieces and their info files, chosen on the
// command line. NRRD_TYPE: the value type of the detached NRRD headers
// ("float", "int" or "uint"; blank: no headers). CHECKSUMS: base.sha256
// beside the pieces (the slices then pass through the slice buffer).
// REPLACE: a headless cut may replace the set an earlier cut left.
// RESUME: a headless cut keeps the complete pieces an interrupted cut left
// that match the volume, and cuts the rest.
// FOLDER: where the pieces go (--output); empty: beside the volume.
// SPACING: see below.
struct KelDbOutput {
    Text<8> NRRD_TYPE;
    bool CHECKSUMS;
    bool REPLACE;
    bool RESUME;
    std::string FOLDER;
    // --spacing X,Y,Z: the spacing of a KEL volume's three axes that its
    // NRRD headers state (SPACING[0] 0: none given; the headers then give
    // no geometry).
    double SPACING[3];
};
extern KelDbOutput KEL_DB_OUTPUT;

// --- The volume ------------------------------------------------------------
// One record describes a volume, whatever file described it: its shape, how
// its values are stored and where it stands. The info-file reader makes it
// (a KEL volume: 4-byte values the program never interprets) and a volume
// header reader (NRRD, MetaImage) makes it for theirs; the preview, the
// plan, the media, the cut, the join, verify and resume take it as it is.
enum class KelValueType : int32_t {
    UNSTATED,  // 4-byte values of no stated type (a KEL volume): never interpreted
    INT8, UINT8, INT16, UINT16, INT32, UINT32, INT64, UINT64, FLOAT32, FLOAT64,
};
enum class KelByteOrder : int32_t { UNSTATED, LITTLE, BIG };
// Which file described the volume, and so the kind of the pieces' headers.
enum class KelVolumeFormat : int32_t { KEL, NRRD, METAIMAGE };
struct KelVolume {
    KelVolumeFormat format = KelVolumeFormat::KEL;
    std::string name;    // the name the user gave: the volume file (KEL), else its header
    std::string file;    // the data: the raw file the slices are read from
    std::string header;  // the file that described it (the info file, the .nhdr, .nrrd or .mhd)
    int32_t num_x = 0, num_y = 0, num_z = 0;
    KelValueType type = KelValueType::UNSTATED;
    int32_t value_bytes = 4;
    KelByteOrder order = KelByteOrder::UNSTATED;
    int64_t offset = 0;  // bytes before the first slice in `file` (an attached header, a skip)
    // Where the volume stands: the spacing of its three axes, the position of
    // its first value and the directions of the axes (unit vectors, rows);
    // `geometry` false when the volume said nothing of it.
    bool geometry = false;
    double spacing[3] = {1.0, 1.0, 1.0};
    double origin[3] = {0.0, 0.0, 0.0};
    double directions[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    // The describing file's further lines (an info file's comments and other
    // keywords; a header's fields kept as they stand), in order: the
    // pieces' descriptions and a joined volume's keep them.
    std::vector<std::string> extra;
};
// The record of a KEL volume `file_name` of the given dimensions (4-byte
// values, its info file beside it), before or without reading that file.
KelVolume kel_kel_volume(const std::string& file_name, int32_t num_x, int32_t num_y, int32_t num_z);
// Bytes per slice NUM_X * NUM_Y * the value size, or -1 when a dimension
// is below 1 or the product does not fit 32-bit arithmetic: the one place
// a slice's size is worked out.
int32_t kel_slice_bytes(const KelVolume& volume);
// Bytes of the whole volume's data (NUM_Z slices), or -1 as above.
int64_t kel_volume_bytes(const KelVolume& volume);
// Bytes of one value of `type` (4 for UNSTATED).
int32_t kel_value_bytes(KelValueType type);
// True for the real (floating-point) types, and for the signed ones.
bool kel_value_real(KelValueType type);
bool kel_value_signed(KelValueType type);
// The words the program shows for a value type: "16-bit unsigned
// integers", "64-bit reals", "4-byte values".
std::string kel_value_words(KelValueType type);

// --- The program -----------------------------------------------------------
// The graphical program: banner, defaults, graphics, dialogue, cutting,
// defaults saved, status report. Returns the exit status (0 cut completely).
int32_t KEL_CUT();
// The same run without graphics for VOLUME_FILE, with `slices` per
// sub-volume: a whole number, a medium or an expression of them ("DVD",
// "2*CD"); blank: the number that fits a CD. Returns the exit status: 0 cut
// completely, 1 ended early or failed, 2 `slices` not a number from 1 to NUM_Z.
int32_t KEL_BATCH(std::string_view volume_file, std::string_view slices);
// The cutting dialogue: volume file chosen, info read, slices asked, cut.
void KEL_CMAIN(int32_t& status);

// --- Steps shared by the dialogue and the headless run -------------------
// Prints the banner.
void kel_banner(int32_t& status);
// Prints the warning shown when the graphics window cannot be opened.
void kel_graphics_warning(int32_t& status);
// Remembers `file_name` as the volume of the next run, unless it holds a line
// break or another control character, which the defaults file cannot keep
// (a warning says so). A name ending in a blank, whose blank the file would
// drop, is remembered by its folder.
void kel_remember_volume(const std::string& file_name, int32_t& status);
// Checks that `file_name` can be cut, printing nothing: with volume_too the
// volume itself must be a regular file that can be read, then its info
// file is read and its dimensions checked. On a problem `why` holds the
// reason (a sentence naming the file, then details) and `code` the status
// code it stands for (ST_OPEN_FAILED, ST_BAD_FILE_DATA); otherwise the
// volume's record and num_fit, the slices per CD (0 when a slice is larger).
void kel_check_volume(const std::string& file_name, bool volume_too, KelVolume& volume, int32_t& num_fit,
                      std::vector<std::string>& why, int32_t& code, int32_t& status);
// The INFO lines of a volume; a num_fit of 0 becomes 1 with a line saying so.
void kel_volume_lines(const KelVolume& volume, int32_t& num_fit, int32_t& status);
// The volume a chosen name stands for: X.vol for its info file X.vol.info
// when X.vol can be read, else the name itself.
std::string kel_volume_of(const std::string& chosen);
// 0 when `path` is a regular file that can be opened for reading; else the
// error number (EISDIR for a folder, IO_ERR_NOT_REGULAR for a FIFO, device
// or socket, which is never waited on).
int kel_volume_readable_c(const std::string& path);
// What `path` is when it is there and not a regular file ("a FIFO", "a
// folder", "a character device", ...), else "".
std::string kel_volume_kind(const std::string& path);
// Reads the info file of `file_name`, refuses unusable dimensions with an
// "ERROR: " line naming the info file (status 81000 not opened, 81005 bad
// header, value or dimensions) and prints the INFO lines; num_fit is the
// number of slices per CD, or 1 (with an INFO line) when a slice is larger;
// `volume` the volume's record.
void KEL_READ_VOLUME(const std::string& file_name, KelVolume& volume, int32_t& num_fit, int32_t& status);
// Prints the number of sub-volumes and cuts the volume with `slices` per piece.
void KEL_CUT_VOLUME(const KelVolume& volume, int32_t slices, int32_t& status);
// The start of every run of the program (cut, join, verification): status
// good, the run's flags cleared, the banner; with `defaults` the defaults
// file is loaded, to be saved by kel_finish (a cut keeps what the user
// chose; a join or verification has nothing to keep and leaves it alone).
void kel_start(int32_t& status, bool defaults);
// The end of every run: saves the defaults when kel_start loaded them,
// prints the status report; returns the exit status.
int32_t kel_finish(int32_t& status);

// --- Cutting -----------------------------------------------------------------
// Copies the slices of the volume into base_NNNN.vol pieces of at most
// `slices` slices, each with its info file. A piece is complete once it, its
// info file and its header are written, synced and closed. Any early end
// goes through one end routine: the incomplete piece and what describes it
// removed, one ERROR line naming it, the reason and the last complete piece.
// Status 80017 for bad dimensions, 81002 no memory (run ENDED), 81000 the
// volume not opened (run ENDED) or a piece not created, 81010 a slice or
// info file not written, 81011 / 81001 a slice not read or the volume
// ending early: the cut stops there, the last piece keeping the slices read.
// A resumed cut starts with piece `first`: the pieces before it are complete.
void KEL_CUT_IO(const std::string& file_name, int32_t num_x, int32_t num_y, int32_t num_z, int32_t slices,
                int32_t& status, int32_t first = 1);
// KEL_CUT_IO for the volume `volume` describes, whatever its value size.
void kel_cut_slices(const KelVolume& volume, int32_t slices, int32_t& status, int32_t first = 1);
// Reports the window lost (`what`, "The graphics window was closed") and
// ends the run with exit status 1: during a cut through its end routine.
void kel_window_lost(const char* what);
// Base name of the pieces: the folder they go to (KEL_DB_OUTPUT.FOLDER, else
// the volume's) and the volume's name without the extension; the whole name
// when it has no "." after its first character.
std::string kel_piece_base(const std::string& file_name, int32_t& status);
// The folder the pieces of `base` go to, by its full name where it exists.
std::string kel_piece_folder(const std::string& base);
// Why the folder of the pieces of `base` cannot take them (missing, no
// folder, not writable): two texts, the folder and the system's reason;
// none when it can.
std::vector<std::string> kel_output_problem(const std::string& base);
// Longest folder --output or the window's choice may name, leaving room for
// the pieces' names in the 256 characters of a path.
constexpr size_t KEL_MAX_OUTPUT_FOLDER = 200;
// In the window: lets the user choose the folder the pieces of `file_name`
// go into (KEL_DB_OUTPUT.FOLDER and the plan follow); a folder that cannot
// take them is named with the reason in a warning and the earlier stays.
void kel_choose_output(const std::string& file_name, int32_t& status);
// Checks that folder before the headless cut: two ERROR lines and status
// 81000 when it cannot take the pieces.
void KEL_CHECK_OUTPUT(const std::string& base, int32_t& status);
// Name of sub-volume `number` of `base`: base_NNNN.vol, with more digits
// when the number needs them.
std::string kel_subvolume_name(std::string_view base, int32_t number);
// Joliet names, which Windows reads on a disc, keep 64 UTF-16 units, 103
// with xorriso's -joliet-long.
constexpr int64_t KEL_JOLIET_UNITS = 64;
constexpr int64_t KEL_JOLIET_LONG_UNITS = 103;
// Before a cut for a disc (an `answer` naming one, blank for the CD
// proposed, or `slices` as many as a disc takes): says when the longest name
// of the set of `base` outgrows a disc's Joliet names, naming the longest
// volume name that fits; the lines of a warning are returned too (none for
// a name that fits, or one that needs -joliet-long).
std::vector<std::string> kel_check_disc_names(const std::string& base, int32_t slices, int32_t slice_bytes,
                                              int32_t num_z, std::string_view answer, int32_t& status);
// The digits of the piece numbers from here on: those a set of `pieces`
// pieces needs (4, or more above 9999 pieces, every number of the set then
// having as many), or `digits` as read off the names of a set found.
void kel_set_piece_digits(int64_t pieces);
void kel_set_name_digits(int32_t digits);

// --- The set of pieces --------------------------------------------------------
// Before a cut into base_NNNN.vol: takes the set's lock (status 81000 while
// another cut of the set runs, naming it, or when the lock file cannot be
// made), refuses files of the set's names that are links, FIFOs, devices,
// folders or the volume or its info file (81000), and replaces the files
// an earlier cut left only as a whole: after YES in the window, with
// --replace headless (else 81000 headless, user escape in the window).
void KEL_SET_BEGIN(const std::string& file_name, const std::string& base, int32_t& status);
// Takes the lock of the set of `base` alone (status 81000 while a cut of
// the set runs, naming it). With `reading`, a folder where no lock file can
// be made (a disc, a read-only share) goes without one: nobody cuts there.
void KEL_SET_LOCK(const std::string& base, bool reading, int32_t& status);
// Before a resumed cut: as KEL_SET_BEGIN under the lock taken, but the files
// of pieces 1 to `keep` stay and the rest of the earlier set is removed
// without a question.
void KEL_SET_RESUME(const std::string& file_name, const std::string& base, int32_t keep, int32_t& status);
// True when the window's question about an earlier set was answered RESUME
// in the last KEL_SET_BEGIN: the lock is held, nothing was removed, and the
// caller resumes the cut. Told once.
bool kel_set_resume_chosen();
// The pieces of `base` an earlier cut with identity `id` completed, as the
// records of their info files tell (a piece and its info file there);
// `pieces` the set's count they record (0 when none was found).
int32_t kel_earlier_complete(const std::string& base, const std::string& id, int32_t& pieces);
// The slices per piece of a stopped earlier cut of this volume beside
// `base`: a set whose records name this volume's data and slices and that
// lacks pieces; 0 when there is none.
int32_t kel_earlier_slices(const KelVolume& volume, const std::string& base);
// After the cut: syncs the pieces' folder when the cut went well (81010
// when that fails) and gives the lock up.
void KEL_SET_END(int32_t& status);
// The name pattern of the set of `base` for messages: base_*.vol.
std::string kel_set_pattern(const std::string& base);
// Removes the temporary files an interrupted run of the program left in
// `folder` ("" the working one), with an INFO line when there were any.
void kel_remove_leftovers(const std::string& folder, int32_t& status);
// A file name of a set's piece taken apart: stem_NNNN followed by a kind
// (".vol", ".vol.info", ".nhdr", ...). The digits run from the last "_";
// a piece number has four of them, more for a set of more than 9999 pieces
// (every number of such a set having as many, led by zeros), and at most
// KEL_PIECE_DIGITS_MAX, the digits of the largest number (2147483647).
constexpr size_t KEL_PIECE_DIGITS_MAX = 10;
struct KelPieceName {
    std::string_view stem;    // before "_NNNN" (with the folder a path has)
    std::string_view digits;  // NNNN
    std::string_view kind;    // after the digits
    int64_t number = 0;       // 1 to 2147483647; 0 when the digits give no piece number
    // The width the digits give every number of their set, or 0 when they
    // are four or name their own width (no leading zero).
    int32_t set_width() const {
        return digits.size() > 4 && digits[0] == '0' ? static_cast<int32_t>(digits.size()) : 0;
    }
};
// Takes `name` apart as a piece name: false when it has no "_" followed by
// four digits or more.
bool kel_parse_piece_name(std::string_view name, KelPieceName& piece);
// True when `name` (without a folder) is a name of the set of `stem`: a
// piece, its info file or header, or the manifest.
bool kel_is_set_name(std::string_view name, std::string_view stem);
// For the end routine (safe in a signal handler): removes the lock file.
void kel_set_abandon_c();
// What holds the name `path` for messages: "a file of user nobody", "a
// symbolic link of user ...", "a folder of ...".
std::string kel_name_holder(const std::string& path);
// Creates the new text file `path` with `content` (never through a link or
// over an existing name), synced; returns 0 or errno (nothing left behind).
int kel_create_text_c(const std::string& path, const std::string& content);
// True when the header `header` of the volume `file_name` may be written:
// there is none, or it is one kel_cut wrote for this volume. Else `why`
// says what the file is.
bool kel_header_replaceable(const std::string& header, const std::string& file_name, std::string& why);
// fsync of a folder ("" the working one); 0 or errno.
int kel_sync_folder_c(const std::string& folder);

// --- Info files --------------------------------------------------------------
// Reads file_name.info into the dimensions; retstat 0 read, 1 not opened (or
// a value could not be interpreted), 2 header missing or wrong, 3 larger
// than KEL_INFO_MAX_BYTES (not read).
void KEL_INPUT_INFO(const std::string& file_name, int32_t& retstat, int32_t& num_x, int32_t& num_y, int32_t& num_z,
                    int32_t& status);
// As KEL_INPUT_INFO, also telling whether the file could be opened at all.
void kel_read_info(const std::string& file_name, int32_t& retstat, bool& opened, int32_t& num_x, int32_t& num_y,
                   int32_t& num_z, int32_t& status);
// Interprets one keyword line "NUM_X = value"; retstat set to 1 (and two
// ERROR lines printed) when the value is not a whole number.
void KEL_PARSE_LINE(std::string_view line, int32_t& retstat, int32_t& num_x, int32_t& num_y, int32_t& num_z,
                    int32_t& status);
// Writes file_name.info with the header and the three dimensions. A file
// that cannot be written is named on the console: status 81000 / 81010.
void KEL_OUTPUT_INFO(const std::string& file_name, int32_t num_x, int32_t num_y, int32_t num_slices,
                     int32_t& status);

// --- The set's record ----------------------------------------------------------
// What every piece of a cut records of the set it belongs to, in keyword
// lines of its info file that the info-file reader passes over (and as
// key/value lines of its NRRD header), so that the receiver of the pieces
// can prove the set whole with nothing beside it.
struct KelDbSet {
    std::string id;         // identity of the cut, shared by all its pieces
    int32_t pieces = 0;     // pieces of the whole set (0: no set being written)
    int32_t slices = 0;     // slices per piece (the last may hold fewer)
    int32_t num_z = 0;      // the volume's slices
    int64_t bytes = 0;      // the volume's bytes the set holds when whole
    int32_t piece = 0;      // the piece whose files are being written, 0 none
    // The volume info file's own further lines (comments, other keywords), in
    // order: every piece's info file and a joined volume's keep them.
    std::vector<std::string> extra;
};
extern KelDbSet KEL_DB_SET;
// A piece's record as read back from its info file (have: it has one).
struct KelPieceRecord {
    bool have = false;
    std::string id;
    int64_t piece = 0, pieces = 0, first = 0, last = 0, num_z = 0, bytes = 0;
};
// Reads the record and the further lines out of an info file's text; a
// record with a key missing or not a number counts as none.
void kel_info_parse(std::string_view text, KelPieceRecord& record, std::vector<std::string>& extra);
// The record of the piece `piece` (its .vol name) as the file that
// describes it carries it: its info file, else its NRRD or MetaImage
// header. False when none carries a whole record.
bool kel_piece_record(const std::string& piece, KelPieceRecord& record, int32_t& status);
// Sets KEL_DB_SET up for a cut of `file_name` into pieces of `slices`
// slices: the identity is taken of the dimensions, the cut's slices and
// samples of the volume's bytes, so the same cut of the same volume (a
// resumed one) gives the same identity and a cut of other data another.
void kel_set_describe(const KelVolume& volume, int32_t slices, int32_t& status);
// The lines of the info file of piece `number` (0: a whole volume) of
// num_slices slices: the four lines, the volume's further lines, the record.
std::vector<std::string> kel_piece_info_lines(const KelVolume& volume, int32_t number, int32_t num_slices);
// Reads a small text file (up to KEL_INFO_MAX_BYTES x 16) whole, never waiting
// on a FIFO; false with errno (EFBIG, IO_ERR_NOT_REGULAR) in err.
bool kel_read_text_c(const std::string& path, std::string& text, int& err);

// --- Files that describe the pieces ----------------------------------------
// The kind of volume a chosen name stands for: a KEL volume when its info
// file is beside it, else by its extension a NRRD header (.nhdr, .nrrd) or
// a MetaImage header (.mhd, .mha), else a KEL volume.
KelVolumeFormat kel_volume_format(std::string_view name);
// The words for a format in messages: "NRRD header", "MetaImage header",
// "info file".
std::string_view kel_format_words(KelVolumeFormat format);
// One file that describes a piece: its name, what it is ("info file",
// "NRRD header", "MetaImage header") and its lines.
struct KelDescription {
    std::string path;
    std::string_view what;
    std::vector<std::string> lines;
};
// What describes piece `number` (0: a whole volume) of num_slices slices
// written as `file_name`, in the kind of the volume: a KEL volume's info
// file (and its NRRD header with --nrrd), a NRRD volume's detached NRRD
// header, a MetaImage volume's MetaImage header; each with the set's record.
std::vector<KelDescription> kel_piece_descriptions(const std::string& file_name, const KelVolume& volume,
                                                   int32_t number, int32_t num_slices, int32_t& status);
// The name of a piece's header of `format` beside `file_name`: the name
// without its extension (the whole name when it has none) and ".nhdr" or
// ".mhd"; the info file's name for a KEL volume.
std::string kel_description_name(const std::string& file_name, KelVolumeFormat format, int32_t& status);
// The set's record for piece `number` of num_slices slices as "KEY = VALUE"
// lines (none outside a cut, or for number 0).
std::vector<std::string> kel_set_record_lines(int32_t number, int32_t num_slices);
// Writes what describes sub-volume `file_name` of num_slices slices once it
// is complete (kel_piece_descriptions), and adds it to the checksums.
void kel_output_piece_files(const std::string& file_name, const KelVolume& volume, int32_t num_slices,
                            int32_t& status);
// Name of the NRRD header of the raw file `file_name`, in its folder: the
// name without its extension (the whole name when it has none) and ".nhdr".
std::string kel_nrrd_name(const std::string& file_name, int32_t& status);
// Writes the detached NRRD header of the raw file `file_name`: three axes of
// num_x, num_y and num_slices little-endian values of KEL_DB_OUTPUT.NRRD_TYPE,
// the data file named relative to the header. Nothing for 0 slices (a NRRD
// axis has at least one sample). Status 81000 not opened, 81010 not written.
void KEL_OUTPUT_NRRD(const std::string& file_name, const KelVolume& volume, int32_t num_slices, int32_t& status);
// The name a header beside `file_name` gives it: its last part, as it stands.
std::string kel_nrrd_data_name(const std::string& file_name);
// True when header readers would not take `data_name` literally on the
// "data file:" line (a blank or another control character, a "%", a leading
// LIST or SKIPLIST): it then goes alone on the line after "data file: LIST 3".
bool kel_nrrd_listed(std::string_view data_name);
// The value type the NRRD header `header` gives on its "type: " line, as
// kel_nrrd_lines writes it ("" when it cannot be read or has none).
std::string kel_nrrd_header_type(const std::string& header);
// The lines of that header (data file name and NRRD_TYPE included).
std::vector<std::string> kel_nrrd_lines(const std::string& file_name, const KelVolume& volume, int32_t num_slices,
                                        int32_t& status);
// The lines of the header of piece `number` of the set being written.
std::vector<std::string> kel_piece_nrrd_lines(const std::string& file_name, const KelVolume& volume, int32_t number,
                                              int32_t num_slices, int32_t& status);
// The bytes of a file that describes a piece, as written and as its
// checksum is taken: the used part of each line (trailing blanks dropped)
// and a line end, a blank line as one blank.
std::string kel_description_text(const std::vector<std::string>& lines);
// Writes `lines` as the text file `name` that describes a piece (`what`, e.g.
// "info file"); a file that cannot be opened or written is named with the
// reason, an incomplete one removed, and status tells the failure.
void kel_write_description(const std::string& name, std::string_view what, const std::vector<std::string>& lines,
                           std::string_view id, int32_t& status);

// --- The info file's text (kel_info_text.cpp, library app_info) -------------
// The four lines of the info file of a volume or piece of num_slices slices:
// the header, then NUM_X, NUM_Y and NUM_Z, each value right-aligned in 8.
std::vector<std::string> kel_info_lines(int32_t num_x, int32_t num_y, int32_t num_slices);
// Those lines as the file holds them, each ended by a line feed.
std::string kel_info_text(int32_t num_x, int32_t num_y, int32_t num_slices);
// Writes that text as `path`, replacing a file there but never writing
// through a symbolic link (for the sample maker, benchmarks and tests; the
// program's pieces go through KEL_OUTPUT_INFO). 0, or the error number.
int kel_write_info_c(const std::string& path, int32_t num_x, int32_t num_y, int32_t num_slices);

// --- Checksums of the pieces -------------------------------------------------
// Starts the checksums of a cut into base_NNNN.vol, kept in base.sha256;
// status 81002 when the digest cannot be set up.
void kel_sums_begin(const std::string& base, int32_t& status);
// Copies one slice of num_bytes from the volume slot to the piece slot
// through the slice buffer, adding it to the piece's digest; retstat and
// num_copied as FIO_FILECOPYC gives them (4: no memory for the buffer).
void kel_sums_copy(int32_t in_id, int32_t out_id, int32_t num_bytes, int32_t& retstat, int32_t& num_copied);
// Ends the digest of the complete piece `file_name` and adds its line and
// those of the files that describe it (given by their lines) to the manifest.
void kel_sums_piece(const std::string& file_name, const std::vector<KelDescription>& descriptions, int32_t& status);
// After a complete cut (status good) writes base.sha256 beside the pieces,
// atomically; otherwise writes nothing. Frees what the checksums held
// either way. Status 81010 when the file cannot be written.
void KEL_OUTPUT_SUMS(int32_t& status);

// The lines of a manifest `text` as sha256sum writes them (and as
// kel_sums_line does): digest, two blanks (or a blank and "*"), the name; a
// leading backslash marks an escaped name; the tagged form "SHA256 (NAME) =
// DIGEST" and CR LF line ends are taken too. The digests (lower case) by
// name, or none with "line N is no checksum line" in `why`.
std::map<std::string, std::string> kel_manifest_read(const std::string& text, std::string& why);
// Adds bytes of a piece kept by a resumed cut to the piece's digest.
void kel_sums_add(const void* bytes, size_t n);
// Forgets what was added for a piece that is not kept after all.
void kel_sums_drop();

// --- Joining and verifying ---------------------------------------------------
// kel_cut --join PIECE: the set PIECE (or its info file) belongs to, checked
// whole before anything is written (numbering from 0001 without a gap, info
// files agreeing on the slice size and the NRRD headers on the value type,
// every piece's size as its info file says, the checksums of BASE.sha256
// where it is there), joined into one volume with its info file:
// KEL_DB_OUTPUT.FOLDER an existing folder (BASE.vol in it), a file name, or
// empty (BASE.vol beside the pieces). Never over an existing file; a failure
// or signal removes what was written. Returns the exit status: 0 joined, 1
// refused or failed (one ERROR line naming the piece and what is wrong).
int32_t KEL_JOIN(const std::string& piece);
// kel_cut --verify VOLUME: the set of VOLUME (beside it, or in
// KEL_DB_OUTPUT.FOLDER) checked as for a join, then compared with the
// volume slice by slice, and with BASE.sha256 where it is there. Returns 0
// when the set is whole and equal, else 1 with the first difference named.
int32_t KEL_VERIFY(const std::string& volume);
// What the window shows of a set of pieces before it is joined or verified.
struct KelSetView {
    std::string base;            // the folder and the pieces' name before "_NNNN.vol"
    std::vector<int64_t> found;  // numbers of the pieces there, in order
    std::vector<int64_t> missing;  // numbers missing up to the last the set records or has
    int64_t pieces = 0;          // pieces the set records (0: its pieces carry no record)
    int64_t num_z = 0;           // slices of the volume: recorded, or those of a whole set
    int64_t bytes = 0;           // its bytes, likewise
    int32_t num_x = 0, num_y = 0;  // slice size of a whole set (0: not whole)
    std::string manifest;        // BASE.sha256 of a whole set, "" without one
    std::string volume;          // BASE.vol when it is beside the set, else ""
    std::string refusal;         // why a join would be refused ("" the set is whole)
};
// True when `chosen` is a piece, a piece's info file or the manifest of a
// set (a piece by its name and by the record of its set or the manifest
// beside it, so a volume whose name ends in _NNNN stays a volume); `view`
// then describes the set as found, without the lock and without reading
// the pieces' contents.
bool kel_set_view(const std::string& chosen, KelSetView& view, int32_t& status);
// KEL_JOIN (verify false, `name` a piece) or KEL_VERIFY (`name` the volume)
// for the window: no banner, the console lines as the headless run writes
// them, and the outcome in `lines`: its INFO line when complete, else the
// ERROR line and the lines under it. Returns the exit status.
int32_t kel_join_outcome(bool verify, const std::string& name, std::vector<std::string>& lines);
// Before a resumed cut into `base`: the number of pieces from 1 on that an
// earlier cut completed and that match the volume (size, info file, header,
// content), read and compared under the set's lock (taken here).
void KEL_RESUME_CHECK(const KelVolume& volume, const std::string& base, int32_t slices, int32_t& keep,
                      int32_t& status);
// After the set's closing files (the volume's header, the manifest): gives
// the signals back that the cut caught.
void kel_cut_done();
// The cut as the end routine sees it now: the piece being written and the
// last complete one (0 none; both 0 outside a cut) and the pieces' base.
void kel_cut_now(int32_t& in_progress, int32_t& last_complete, std::string& base);
// `name` as a message names a file: as it is, or between '...' when it
// holds a blank or a control character (those written as io_printable
// writes them), so that where the name ends is plain.
std::string kel_file_label(std::string_view name);
// Why a cut, join, verification or resumed cut ends before its end, or a
// set is refused before anything is done: the status code of its class and
// the reason, one line without its "ERROR: " ("ended, slice 3 of the volume
// file v.vol could not be read (Input/output error)"). The classes: a file
// missing, not opened or not created (ST_OPEN_FAILED), a read that failed or
// met the end (ST_READ_FAILED, ST_END_OF_FILE), a write (ST_WRITE_FAILED),
// no memory (ST_NO_MEMORY), files that do not agree (ST_BAD_FILE_DATA), the
// digest module missing (ST_MODULE_MISSING), and the user's STOP
// (ST_USER_ESCAPE), which is no error. ST_GOOD_STATUS: nothing stopped it.
struct KelStop {
    std::string reason;
    int32_t code = ST_GOOD_STATUS;
    KelStop() = default;
    KelStop(std::string why, int32_t class_code) : reason(std::move(why)), code(class_code) {}
    bool stopped() const { return code != ST_GOOD_STATUS; }
    bool read_failed() const { return code == ST_READ_FAILED || code == ST_END_OF_FILE; }
};
// Hands a join's volume to the cut's end routine: a signal or an early end
// removes it (and its info file once written) with one ERROR line.
void kel_join_catch(const std::string& volume);
// Creates the volume's temporary file beside `volume` in the output slot,
// marking it ours; `error` the error number when it cannot be created.
void kel_join_create(const std::string& volume, int32_t& retstat, int32_t& out_id, int& error);
// Gives the volume written under its temporary name the name `volume`, only
// where no file has it: 0 or the error number (EEXIST).
int kel_join_name(const std::string& volume);
// The file that describes the volume (its info file or header) is ours too.
void kel_join_info_ours(const std::string& description);
// Ends the join: when nothing stopped it what was written stays; otherwise
// it is removed and one ERROR line names it and the stop's reason (after
// "Join ").
void kel_join_end(const KelStop& stop);

// --- Media -------------------------------------------------------------------
// A disc medium's number is what one piece may take so that the piece, its
// info file and its NRRD header fit the disc with an ISO 9660 file system
// (Joliet and Rock Ridge, ISO level 3 for files of 4 GiB or more): the disc's
// sectors less the file system's, times the sector size. The overhead was
// measured with `xorriso -as mkisofs -print-size -iso-level 3 -R -J` over the
// three files for pieces from 650 Mbyte to 50 Gbyte and names from 4 to 255
// bytes (UTF-8 and blanks included): always 185 sectors, of which 150 are
// the padding the tool adds at the end, 33 the system area, volume
// descriptors, path tables and folders, and 1 each the info file and the
// header. The number is a whole number of sectors, so a piece of exactly
// that size is the worst case, and it fits.
constexpr int64_t KEL_DISC_SECTOR_BYTES = 2048;
constexpr int64_t KEL_DISC_OVERHEAD_SECTORS = 185;
// Bytes a piece may take on a disc of `sectors` sectors.
constexpr int64_t kel_disc_bytes(int64_t sectors) {
    return (sectors - KEL_DISC_OVERHEAD_SECTORS) * KEL_DISC_SECTOR_BYTES;
}
// Sectors of the discs: the smaller of the recordable kinds where two differ.
constexpr int64_t KEL_CD_SECTORS = 333000;       // 74-minute CD-R
constexpr int64_t KEL_CD700_SECTORS = 360000;    // 80-minute CD-R
constexpr int64_t KEL_DVD_SECTORS = 2295104;     // DVD+R (DVD-R has 2298496)
constexpr int64_t KEL_DVD_DL_SECTORS = 4171712;  // DVD-R DL (DVD+R DL has 4173824)
constexpr int64_t KEL_BD_SECTORS = 12219392;     // BD-R
constexpr int64_t KEL_BD_DL_SECTORS = 24438784;  // BD-R DL
// The program's CD stays 650 Mbyte: with the file system it needs 332985
// of the CD's 333000 sectors.
static_assert(KEL_CD_BYTES <= kel_disc_bytes(KEL_CD_SECTORS) && KEL_CD_BYTES % KEL_DISC_SECTOR_BYTES == 0);
// The largest file a FAT32 file system holds.
constexpr int64_t KEL_FAT32_BYTES = 4294967295LL;

// A medium the volume can be cut for: its variable name, the bytes a piece
// may take, the disc's sectors (0: no disc) and the words the help shows.
struct KelMedium {
    std::string_view name;
    int64_t bytes;
    int64_t sectors;
    std::string_view what;
};
constexpr int32_t KEL_NUM_MEDIA = 7;
// CD (the default proposal), CD700, DVD, DVD_DL, BD, BD_DL, FAT32.
extern const KelMedium KEL_MEDIA[KEL_NUM_MEDIA];
// Whole slices of slice_bytes that fit medium_bytes, at least 1 and at most num_z.
int32_t kel_media_slices(int64_t medium_bytes, int32_t slice_bytes, int32_t num_z);
// Defines each medium as an integer variable of the answer language holding
// kel_media_slices for this volume.
void KEL_SET_MEDIA(int32_t slice_bytes, int32_t num_z, int32_t& status);
// Help lines of the slice prompt: the question's own line, then one line per
// medium with its slices for this volume, then what a disc's number leaves
// room for and which discs take pieces of 4 Gbyte or more, and that FOLDER
// chooses the pieces' folder.
std::vector<std::string> kel_media_help(int32_t slice_bytes, int32_t num_z);
// Evaluates an answer such as "DVD", "2*CD" or "(BD+1)/2" (blanks ignored,
// media named in any case); valid when it gives an integer. The evaluator's
// warnings go to the console.
void KEL_SLICES_ANSWER(std::string_view answer, int32_t& value, bool& valid, int32_t& status);
// The answer with every name that is no variable as typed, but is one in
// upper case, written in upper case ("2*dvd" gives "2*DVD"); names of
// functions (followed by "(") and quoted texts are left alone.
std::string kel_media_case(std::string_view answer, int32_t& status);
// The first name of an answer that is neither a variable nor a medium in
// any case; empty when there is none.
std::string kel_unknown_name(std::string_view answer, int32_t& status);
// Why an answer to the slice question is refused ("`DVD_X` is neither a
// medium nor a variable", "The answer must be a whole number from 1 to
// NUM_Z"); empty when it is taken, `value` then holding it.
std::string kel_slices_refusal(std::string_view answer, int32_t num_z, int32_t& value, int32_t& status);
// What an answer to the slice question asks for (the answer as translated,
// used part): the number offered (blank), the help ("?" or HELP in any
// case), the folder (FOLDER in any case), a slice count from 1 to NUM_Z
// (`value`), or nothing it can take (`why` says why).
constexpr int32_t KEL_ANSWER_COUNT = 0;
constexpr int32_t KEL_ANSWER_OFFERED = 1;
constexpr int32_t KEL_ANSWER_HELP = 2;
constexpr int32_t KEL_ANSWER_FOLDER = 3;
constexpr int32_t KEL_ANSWER_REFUSED = 4;
int32_t kel_slices_kind(std::string_view answer, int32_t num_z, int32_t& value, std::string& why, int32_t& status);
// The slice count the text of the question's field would answer if Return
// were typed now, worked out as that answer is, with no effect: no
// variable is set, no continuation line read, no warning written. True for
// a count (`value`; the number offered, `offered`, for a blank field); false
// for a text that answers no count (incomplete, out of range, an
// assignment, a line to be continued, HELP, FOLDER).
bool kel_slices_typed(std::string_view field, int32_t num_z, int32_t offered, int32_t& value, int32_t& status);

// --- Preview -----------------------------------------------------------------
// What the plan is drawn for: the number offered (and the cut as it is
// made), the count the answer being typed gives, or the count drawn last
// while the text typed gives none (the heading says so, in red).
constexpr int32_t KEL_PLAN_OFFERED = 0;
constexpr int32_t KEL_PLAN_TYPED = 1;
constexpr int32_t KEL_PLAN_NO_COUNT = 2;
// Most cells across the longer side of the preview picture.
constexpr int32_t KEL_PREVIEW_CELLS = 512;
// What the preview shows: the volume, the slice picture as colour indices of
// the image range (row 1 at the bottom) and the plan at the proposed count.
struct KelDbPreview {
    KelVolume volume;   // the volume shown
    int32_t slice_bytes;
    int32_t middle;     // the slice shown, 1 to NUM_Z
    int32_t slices;     // slices per piece of the plan
    int32_t shows;      // what the plan is for: KEL_PLAN_OFFERED, KEL_PLAN_TYPED or KEL_PLAN_NO_COUNT
    std::string base;   // base name of the pieces
    std::string folder; // the folder they go to, by its full name
    bool folder_choice; // the question takes FOLDER to choose another: the plan says so
    int64_t volume_bytes;  // size of the volume file (-1 unknown)
    int32_t earlier;    // files an earlier cut of these names left, asked about; 0 when none
    std::string earlier_first;  // the first of them, without its folder
    int32_t earlier_complete;   // of a stopped earlier cut of this volume: its complete pieces (RESUME offered)
    std::vector<std::string> stop_lines;  // while STOP is asked: what YES keeps and removes (in red)
    bool image;         // the slice was read and is shown
    KelValueType type;  // its values' type: as the volume states it, else as judged (32-bit reals or integers)
    double low, high;   // values at the 1st and 99th percentile: drawn black and white
    int32_t cells_x, cells_y;
    std::vector<int32_t> cells;
};
extern KelDbPreview KEL_DB_PREVIEW;
// Reads the middle slice ((NUM_Z + 1) / 2), only the rows its picture of at
// most KEL_PREVIEW_CELLS cells across shows, and keeps the picture: the
// values read as the volume's type and byte order say (a KEL volume's as
// 32-bit reals or integers, judged on those rows) and the grey range (1st
// to 99th percentile) of those rows. A slice that cannot be read leaves no picture (the preview says so);
// no status is set.
void KEL_PREVIEW_READ(const KelVolume& volume, int32_t& status);
// Draws the preview in the page above the GUI region (page coordinates; the
// transformation is kept): the picture with its title, and the plan.
void KEL_PREVIEW_DRAW(int32_t& status);
// Draws the plan alone again (its box painted afresh), as the answer typed
// changes it.
void KEL_PREVIEW_DRAW_PLAN(int32_t& status);
// Boxes of the preview in page coordinates: the square the slice is shown
// in, the picture within it (the slice's aspect kept) and the plan.
void kel_preview_layout(float image_box[4], float picture[4], float plan[4], int32_t& status);

// --- Progress ----------------------------------------------------------------
// Where progress is shown: nowhere (output to a pipe or file), in the
// window's GUI region, or as the console's status line (a terminal).
constexpr int32_t KEL_PROGRESS_OFF = 0;
constexpr int32_t KEL_PROGRESS_WINDOW = 1;
constexpr int32_t KEL_PROGRESS_TERMINAL = 2;
// Most updates a second.
constexpr int32_t KEL_PROGRESS_RATE = 10;
struct KelDbProgress {
    int32_t mode;
    int32_t pieces, piece;            // piece being written, 1 to pieces
    int64_t total, done;              // bytes of the cut, bytes written so far
    int64_t start_ns, last_ns, shown_ns;  // monotonic clock: start, last figures, last drawing
    int32_t updates;                  // drawings after the first
    const char* doing;                // "Writing sub-volume", "Checking sub-volume"
    bool stoppable;                   // the window offers STOP (a cut, not a check)
    bool stop;                        // the user asked to stop and answered YES
    int32_t stop_kept, stop_removed;  // then: the last complete piece and the one being written (0 none)
};
extern KelDbProgress KEL_DB_PROGRESS;
// Starts the progress of a cut of `pieces` pieces and total_bytes bytes:
// the window when workstation 1 is an active window, else the status line
// when standard output is a terminal, else nothing; shows the start.
// `doing` names the work on the status line ("Writing sub-volume"). With
// `stoppable` the window shows a STOP button.
void KEL_PROGRESS_START(int32_t pieces, int64_t total_bytes, int32_t& status,
                        const char* doing = "Writing sub-volume", bool stoppable = false);
// Counts `bytes` more written into piece `piece`; shows the state when the
// last showing is 1 / KEL_PROGRESS_RATE s old or a new piece has begun. The
// window's input is looked at then too: its exposures, and where STOP is
// shown a click on it, Escape or the window manager's close, which ask
// "STOP THE CUT?" at once; YES sets `stop` (the caller ends the cut
// through its end routine), NO goes on. Called once per slice; allocates
// nothing unless it shows.
void KEL_PROGRESS(int32_t piece, int64_t bytes, int32_t& status);
// Ends the progress: the status line is erased, the window shows the end.
void KEL_PROGRESS_END(int32_t& status);
// The progress box (the GUI region), its bar and its STOP button (at the
// right, where the questions have their buttons), in page coordinates.
void kel_progress_box(float box[4], int32_t& status);
void kel_progress_bar(const float box[4], float bar[4]);
void kel_progress_stop_button(const float box[4], float button[4]);

// --- Formatting --------------------------------------------------------------
// `value` right-aligned in `width` characters, or written whole when it is
// wider.
std::string kel_ifield(int64_t value, int32_t width);
