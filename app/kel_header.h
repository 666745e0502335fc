// Volume headers: the NRRD (.nhdr detached, .nrrd attached) and MetaImage
// (.mhd, .mha) descriptions of a volume, each read into the one volume
// record and written back for a piece or a joined volume. The readers take
// what cutting by slices can honour (raw values in one file, three axes)
// and refuse the rest with one sentence naming the field; the writers move
// the origin along the third axis so that each piece stands where its
// slices stood in the volume.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/kel.h"

// --- Reading -----------------------------------------------------------------
// Reads the NRRD header `header_path`: a detached header naming one raw data
// file (relative to the header's folder), or an attached one whose data
// follow the blank line ending it (the file itself, `offset` just past that
// line, any line and byte skip added). Fills `volume` (format NRRD, file,
// header, dimensions, type, value size, byte order, offset, geometry; the
// comments, key/value lines and further fields in `extra`). False with `why`
// one sentence naming the field and the reason when it cannot be cut by
// slices: an encoding other than raw, a dimension other than 3, several data
// files, a size or type missing or below 1, a slice above 2^31-1 bytes, a
// space direction "none" or malformed, a byte skip of -1.
bool kel_nrrd_read(const std::string& header_path, KelVolume& volume, std::string& why);
// Reads the MetaImage header `header_path` (ObjectType Image, NDims 3, one
// raw data file relative to the header's folder or LOCAL data after the
// ElementDataFile line, HeaderSize -1 meaning the data end the file). Fills
// `volume` as above (format METAIMAGE; further keys such as
// AnatomicalOrientation in `extra`). False with `why` as above: compressed
// or text data, NDims other than 3, a LIST or numbered series of files,
// more than one channel, a type or size missing.
bool kel_mhd_read(const std::string& header_path, KelVolume& volume, std::string& why);

// --- Writing -----------------------------------------------------------------
// The lines of a header for `num_slices` slices of `volume` starting at its
// slice `first_slice` (1 for a joined volume, which is then described as the
// volume was), its data in the raw file `data_name` beside the header: the
// volume's type, byte order and spacing, its directions, and its origin
// moved along the third axis by (first_slice - 1) slices. A volume without
// geometry gets none for first_slice 1, and the default geometry (spacing
// 1, origin 0) moved for a later piece. `record` holds the set's record as
// "KEY = VALUE" lines, written in the format's key/value form after the
// volume's own further lines (a further line of the same key is left out).
// A volume of another format has its further lines left out; one of no
// stated value type gives no lines.
//
// NRRD: a detached header, the data file named last (in the one-file list
// form where readers would not take the name literally).
std::vector<std::string> kel_nrrd_piece_header(const KelVolume& volume, const std::string& data_name,
                                               int64_t first_slice, int32_t num_slices,
                                               const std::vector<std::string>& record);
// MetaImage: ElementDataFile last, as its readers require. No lines when
// `data_name` cannot stand on that line (a "%", a control character, a
// leading or trailing blank, LOCAL or a leading LIST).
std::vector<std::string> kel_mhd_piece_header(const KelVolume& volume, const std::string& data_name,
                                              int64_t first_slice, int32_t num_slices,
                                              const std::vector<std::string>& record);

// --- Shared by the two formats -------------------------------------------------
// Largest header read: far above any real one (a gradient table of a few
// thousand lines), small enough to hold whole.
constexpr int64_t KEL_HEADER_MAX_BYTES = int64_t{1} << 24;
// Reads the start of `path` until `complete` finds the header in it, the file
// ends or KEL_HEADER_MAX_BYTES are read; size is the file's. False with the
// error number in err.
bool kel_read_header_text(const std::string& path, bool (*complete)(std::string_view), std::string& text, int64_t& size,
                          int& err);
// Reads at most `max_bytes` from the start of the regular file `path` into
// `text` and gives its size; never waits on a FIFO. False with the error
// number in err (IO_ERR_NOT_REGULAR for what is not a regular file).
bool kel_read_head_c(const std::string& path, int64_t max_bytes, std::string& text, int64_t& size, int& err);
// The origin of a piece starting at slice `first_slice`: the volume's origin
// moved (first_slice - 1) spacings along the third axis' direction.
void kel_piece_origin(const KelVolume& volume, int64_t first_slice, double origin[3]);
// Text of a header for a message: control characters shown as escapes,
// cut after 80 characters ("...").
std::string kel_header_shown(std::string_view text);
// A real as the shortest text that reads back as the same value.
std::string kel_real_text(double value);
// `path`'s folder with its trailing "/" ("" for a bare name), and `name`
// taken relative to it unless it starts with "/".
std::string kel_beside(const std::string& path, const std::string& name);
