# read_volume.py FILE: reads a 3-D volume (.nhdr, .nrrd, .mhd, .mha) with
# VTK's own readers, as volume viewers built on VTK do, and prints one JSON
# object on one line:
#   reader      "vtkNrrdReader" or "vtkMetaImageReader"
#   dims        the image's dimensions as VTK gives them
#   components  values per point (see the first fact below)
#   type        int8 uint8 int16 uint16 int32 uint32 int64 uint64 float32 float64
#   origin, spacing, direction (row-major 3x3 of the image's direction matrix)
#   min, max    over every value but NaNs (integers exactly); null if none
#   sha256      of the scalar array's bytes in little-endian order, so a test
#               can compare it with the SHA-256 of the volume's slices
#   warnings    what VTK warned of while reading (an unknown field, ...)
# On failure it prints {"reader": ..., "error": ...} and exits with 1: VTK's
# readers report a missing or short data file yet hand out an image filled
# with zeros, so any error they report makes the reading a failure.
#
# What VTK 9.1's readers do with geometry (measured on hand-written headers):
# vtkNrrdReader
#   - takes the FIRST axis for components when its size is 9 or less (or a
#     4th axis exists): "sizes: 5 2 4" reads as a 2x4x1 image of 5-component
#     points. Test volumes for this reader need NX >= 10.
#   - "space origin" becomes the origin as written, with or without "space"
#     before it (teem and ITK refuse a "space origin" that comes before
#     "space" or "space dimension").
#   - "space directions": only each vector's length is kept, as the spacing;
#     the orientation is dropped and the direction matrix stays identity.
#   - "spacings" give the spacing; "axis mins" are ignored (origin 0 0 0).
#   - "space: left-anterior-superior" (or LAS, 3D-left-handed) flips the
#     rows: the values come out with the second axis reversed.
#   - a non-zero "byte skip" is refused ("byte skip not supported"), so a
#     detached header that skips bytes of its data file cannot be read.
#   - key/value lines ("key:=value") are ignored; attached headers are read.
# vtkMetaImageReader
#   - "Offset" (or "Origin", "Position") becomes the origin; "ElementSpacing"
#     (else "ElementSize") the spacing.
#   - "TransformMatrix" is ignored: the direction matrix stays identity.
#   - "HeaderSize" (including -1, data at the end of the file) and
#     "ElementByteOrderMSB" / "BinaryDataByteOrderMSB" are honoured.
#   - MET_LONG_LONG and MET_ULONG_LONG are refused ("Unknown data type") and
#     the process then aborts: no 64-bit integer MetaImage reads in VTK 9.1.
#   - MET_LONG is read as 8-byte values, where ITK (MetaIO) reads 4 bytes:
#     a header means 32-bit integers by MET_INT / MET_UINT only.
#   - a missing or short data file is reported, yet an image (zero-filled or
#     partly read) is handed out; the same holds for vtkNrrdReader.
# ITK, for comparison (tests/support/itk_read_volume): honours orientation
# (NRRD "space directions", MetaImage "TransformMatrix" whose first three
# numbers are the first axis' vector), reports everything in LPS (a RAS or
# LAS header's x, and for RAS y, come out negated), gives for "spacings" +
# "axis mins" the centre of the first cell (axis min + spacing / 2 unless
# "centers: node"), and reads "byte skip".
import hashlib
import json
import math
import os
import sys
import tempfile

TYPES = {  # VTK type code: (name, memoryview format, size)
    2: ("int8", "b", 1),    # VTK_CHAR, signed on this platform
    15: ("int8", "b", 1),   # VTK_SIGNED_CHAR
    3: ("uint8", "B", 1),
    4: ("int16", "h", 2),
    5: ("uint16", "H", 2),
    6: ("int32", "i", 4),
    7: ("uint32", "I", 4),
    8: ("int64", "q", 8),   # VTK_LONG on LP64
    9: ("uint64", "Q", 8),
    16: ("int64", "q", 8),  # VTK_LONG_LONG
    17: ("uint64", "Q", 8),
    10: ("float32", "f", 4),
    11: ("float64", "d", 8),
}


def read_with_output_caught(reader):
    """Runs reader.Update() with file descriptors 1 and 2 sent to a
    temporary file; returns what was written there."""
    sys.stdout.flush()
    sys.stderr.flush()
    saved = os.dup(1), os.dup(2)
    with tempfile.TemporaryFile() as caught:
        os.dup2(caught.fileno(), 1)
        os.dup2(caught.fileno(), 2)
        try:
            reader.Update()
        finally:
            os.dup2(saved[0], 1)
            os.dup2(saved[1], 2)
            os.close(saved[0])
            os.close(saved[1])
        caught.seek(0)
        return caught.read().decode("utf-8", "replace")


def main():
    if len(sys.argv) != 2:
        print("usage: read_volume.py FILE", file=sys.stderr)
        return 2
    path = sys.argv[1]
    lower = path.lower()
    from vtkmodules.vtkCommonCore import vtkLogger, vtkOutputWindow, vtkStringOutputWindow
    from vtkmodules.vtkIOImage import vtkMetaImageReader, vtkNrrdReader

    # VTK reports failures on its output window: kept here for the JSON
    # rather than written to standard error.
    messages = vtkStringOutputWindow()
    vtkOutputWindow.SetInstance(messages)
    vtkLogger.SetStderrVerbosity(vtkLogger.VERBOSITY_OFF)
    if lower.endswith((".nhdr", ".nrrd")):
        reader, name = vtkNrrdReader(), "vtkNrrdReader"
    elif lower.endswith((".mhd", ".mha")):
        reader, name = vtkMetaImageReader(), "vtkMetaImageReader"
    else:
        print(json.dumps({"reader": "vtk", "error": "not a .nhdr, .nrrd, .mhd or .mha name"}))
        return 1
    if not os.path.isfile(path):
        print(json.dumps({"reader": name, "error": "no such file"}))
        return 1
    reader.SetFileName(path)
    # MetaIO writes its complaints (a data file missing or short) straight
    # to the process's standard output and error, not through VTK: both are
    # caught in a file while the reader runs.
    said_directly = read_with_output_caught(reader)
    errors, warnings = [], []
    for block in messages.GetOutput().split("\n\n\n"):
        lines = [line for line in block.strip().splitlines() if line]
        if not lines:
            continue
        words = " ".join(lines[1:2]) or lines[0]
        (errors if lines[0].startswith("ERROR") else warnings).append(words)
    errors += [line for line in said_directly.splitlines() if line.strip()]
    image = reader.GetOutput()
    scalars = image.GetPointData().GetScalars()
    if errors or scalars is None or scalars.GetNumberOfValues() == 0:
        # A reader that complains may still hand out an image, zero-filled
        # or partly read: it is a failure all the same.
        print(json.dumps({"reader": name, "error": "; ".join(errors[:3]) or "VTK read no values"}))
        return 1
    code = scalars.GetDataType()
    if code not in TYPES:
        print(json.dumps({"reader": name, "error": "value type %s" % scalars.GetDataTypeAsString()}))
        return 1
    type_name, fmt, size = TYPES[code]
    raw = memoryview(scalars).cast("B")
    values = raw.cast(fmt)
    data = raw.tobytes()
    if sys.byteorder != "little" and size > 1:
        data = b"".join(data[i:i + size][::-1] for i in range(0, len(data), size))
    m = image.GetDirectionMatrix()
    out = {
        "reader": name,
        "dims": list(image.GetDimensions()),
        "components": image.GetNumberOfScalarComponents(),
        "type": type_name,
        "origin": list(image.GetOrigin()),
        "spacing": list(image.GetSpacing()),
        "direction": [m.GetElement(r, c) for r in range(3) for c in range(3)],
        "min": None,
        "max": None,
        "sha256": hashlib.sha256(data).hexdigest(),
        "warnings": warnings,
    }
    # JSON has no infinities; Python writes them as bare words the C++ side reads.
    finite = [v for v in values if not math.isnan(v)] if type_name.startswith("float") else values
    if len(finite) > 0:
        out["min"], out["max"] = min(finite), max(finite)
    print(json.dumps(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
