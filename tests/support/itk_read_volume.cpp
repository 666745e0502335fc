// itk_read_volume FILE: reads a 3-D volume (.nhdr, .nrrd, .mhd) through
// ITK's image file reader and prints one JSON object on one line, with the
// fields of read_volume.py: dims, components, type, origin, spacing,
// direction (row-major, ITK's direction cosines: column j is axis j), min,
// max and the SHA-256 of the values in little-endian order. Exit status 1
// with {"error": ...} when ITK cannot read the file.
//
// A test-side client: it links ITK only and nothing of the program.
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageIOBase.h>
#include <itkImageIOFactory.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace {

// JSON text of a string: quotes, backslashes and control bytes escaped.
std::string json_string(const std::string& s) {
    std::string out = "\"";
    // The bytes are taken as unsigned so that those from 0x80 up, as in UTF-8 text, go through
    // unchanged. As a signed char they would be negative and pass the control byte test below.
    for (const unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A number as JSON: integers exactly, reals with round-trip precision.
template <typename T>
std::string json_number(T v) {
    char buf[64];
    // Integers are widened to 64 bits, so an 8-bit value prints as a number and not as a
    // character, and one format serves each signedness.
    if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_signed_v<T>)
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
        else
            std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v));
    } else {
        // NaN is the one value unequal to itself. The three words returned here are the spellings
        // Python's json module reads.
        if (v != v) return "NaN";
        if (v == std::numeric_limits<T>::infinity()) return "Infinity";
        if (v == -std::numeric_limits<T>::infinity()) return "-Infinity";
        // Seventeen significant digits give back the same double. A float is widened exactly
        // first, so 0.1F prints as 0.10000000149011612.
        std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(v));
    }
    return buf;
}

std::string type_name(itk::IOComponentEnum c) {
    switch (c) {
        case itk::IOComponentEnum::UCHAR:
            return "uint8";
        case itk::IOComponentEnum::CHAR:
            return "int8";
        case itk::IOComponentEnum::USHORT:
            return "uint16";
        case itk::IOComponentEnum::SHORT:
            return "int16";
        case itk::IOComponentEnum::UINT:
            return "uint32";
        case itk::IOComponentEnum::INT:
            return "int32";
        case itk::IOComponentEnum::ULONG:
            // The width of long depends on the platform: 8 bytes on 64-bit Linux, 4 on 64-bit
            // Windows.
            return sizeof(unsigned long) == 8 ? "uint64" : "uint32";
        case itk::IOComponentEnum::LONG:
            return sizeof(long) == 8 ? "int64" : "int32";
        case itk::IOComponentEnum::ULONGLONG:
            return "uint64";
        case itk::IOComponentEnum::LONGLONG:
            return "int64";
        case itk::IOComponentEnum::FLOAT:
            return "float32";
        case itk::IOComponentEnum::DOUBLE:
            return "float64";
        default:
            // An empty name marks a type without a label; main refuses such a type before the
            // label is used.
            return "";
    }
}

// Prints the error object on standard output, where the result would have gone, and returns the
// exit status so that callers can write "return fail(...)".
int fail(const std::string& why) {
    std::printf("{\"reader\": \"itk\", \"error\": %s}\n", json_string(why).c_str());
    return 1;
}

// T must be the C++ type of the file's component type, or ITK converts the values while reading
// and the extremes and digest no longer describe the file. `type` is just the label printed.
template <typename T>
int read_as(const char* file, const std::string& type) {
    using Image = itk::Image<T, 3>;
    auto reader = itk::ImageFileReader<Image>::New();
    reader->SetFileName(file);
    try {
        // The pixels are read here, so a file whose header was accepted in main can still fail at
        // this point.
        reader->Update();
    } catch (const itk::ExceptionObject& e) {
        return fail(e.GetDescription());
    }
    // The reader owns the image; this pointer and `values` hold as long as `reader` lives.
    const Image* image = reader->GetOutput();
    const auto size = image->GetLargestPossibleRegion().GetSize();
    const size_t count = size[0] * size[1] * size[2];
    const T* values = image->GetBufferPointer();

    // An empty volume has no first value to start from and reports 0 for both extremes.
    T lo = count > 0 ? values[0] : T{}, hi = lo;
    for (size_t i = 1; i < count; ++i) {
        if (values[i] < lo) lo = values[i];
        if (hi < values[i]) hi = values[i];
    }
    // The digest is of little-endian bytes whatever this machine's order.
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
    unsigned char le[sizeof(T)];
    // The first byte in memory of a 16-bit 1 is 1 on a little-endian machine and 0 on a big-endian
    // one.
    const bool little = [] {
        const uint16_t one = 1;
        unsigned char b;
        std::memcpy(&b, &one, 1);
        return b == 1;
    }();
    if (little) {
        // One update over the whole buffer gives the same digest as one update per value.
        EVP_DigestUpdate(md, values, count * sizeof(T));
    } else {
        for (size_t i = 0; i < count; ++i) {
            std::memcpy(le, &values[i], sizeof(T));
            // Swaps from both ends inward: for 4 bytes, 0 with 3, then 1 with 2. A 1-byte value
            // starts with a equal to b and stays as it is.
            for (size_t a = 0, b = sizeof(T) - 1; a < b; ++a, --b) std::swap(le[a], le[b]);
            EVP_DigestUpdate(md, le, sizeof(T));
        }
    }
    // The buffer has room for OpenSSL's largest digest; SHA-256 sets the length to 32, which makes
    // 64 hex digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_len = 0;
    EVP_DigestFinal_ex(md, digest, &digest_len);
    EVP_MD_CTX_free(md);
    std::string hex;
    for (unsigned int i = 0; i < digest_len; ++i) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02x", digest[i]);
        hex += buf;
    }

    const auto origin = image->GetOrigin();
    const auto spacing = image->GetSpacing();
    const auto direction = image->GetDirection();
    std::string out = "{\"reader\": \"itk\", \"dims\": [";
    for (int i = 0; i < 3; ++i) out += (i ? ", " : "") + json_number(static_cast<unsigned long long>(size[i]));
    out += "], \"components\": 1, \"type\": " + json_string(type) + ", \"origin\": [";
    for (int i = 0; i < 3; ++i) out += (i ? ", " : "") + json_number(origin[i]);
    out += "], \"spacing\": [";
    for (int i = 0; i < 3; ++i) out += (i ? ", " : "") + json_number(spacing[i]);
    out += "], \"direction\": [";
    // The nine cosines form one flat list, so axis j is found at entries j, j + 3 and j + 6.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out += (r || c ? ", " : "") + json_number(direction[r][c]);
    // The extremes are printed as T, not as double, so 64-bit integers beyond 2^53 keep all their
    // digits.
    out +=
        "], \"min\": " + json_number(lo) + ", \"max\": " + json_number(hi) + ", \"sha256\": " + json_string(hex) + "}";
    std::printf("%s\n", out.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: itk_read_volume FILE\n");
        // Status 2 keeps a wrong call apart from a file that cannot be read, which gives 1.
        return 2;
    }
    // The file's own value type decides the image type: no conversion.
    itk::ImageIOBase::Pointer io =
        itk::ImageIOFactory::CreateImageIO(argv[1], itk::ImageIOFactory::IOFileModeEnum::ReadMode);
    if (!io) return fail("no ITK image reader takes this file");
    try {
        io->SetFileName(argv[1]);
        // Reads the header, which is enough to settle the axes, components and value type before
        // an image type is chosen.
        io->ReadImageInformation();
    } catch (const itk::ExceptionObject& e) {
        return fail(e.GetDescription());
    }
    if (io->GetNumberOfDimensions() != 3)
        return fail("not 3-D: " + std::to_string(io->GetNumberOfDimensions()) + " axes");
    // The result line writes "components" as a fixed 1, which holds because of this check.
    if (io->GetNumberOfComponents() != 1)
        return fail(std::to_string(io->GetNumberOfComponents()) + " components per value");
    const itk::IOComponentEnum c = io->GetComponentType();
    const std::string type = type_name(c);
    // Turns the type found at run time into a template argument. A type added here needs its label
    // in type_name too, or the result carries an empty one.
    switch (c) {
        case itk::IOComponentEnum::UCHAR:
            return read_as<uint8_t>(argv[1], type);
        case itk::IOComponentEnum::CHAR:
            // int8_t is signed everywhere, while the sign of plain char depends on the platform.
            return read_as<int8_t>(argv[1], type);
        case itk::IOComponentEnum::USHORT:
            return read_as<uint16_t>(argv[1], type);
        case itk::IOComponentEnum::SHORT:
            return read_as<int16_t>(argv[1], type);
        case itk::IOComponentEnum::UINT:
            return read_as<uint32_t>(argv[1], type);
        case itk::IOComponentEnum::INT:
            return read_as<int32_t>(argv[1], type);
        case itk::IOComponentEnum::ULONG:
            // unsigned long itself, not a fixed-width type, so that its size agrees with the label
            // type_name chose.
            return read_as<unsigned long>(argv[1], type);
        case itk::IOComponentEnum::LONG:
            return read_as<long>(argv[1], type);
        case itk::IOComponentEnum::ULONGLONG:
            return read_as<unsigned long long>(argv[1], type);
        case itk::IOComponentEnum::LONGLONG:
            return read_as<long long>(argv[1], type);
        case itk::IOComponentEnum::FLOAT:
            return read_as<float>(argv[1], type);
        case itk::IOComponentEnum::DOUBLE:
            return read_as<double>(argv[1], type);
        default:
            return fail("value type " + itk::ImageIOBase::GetComponentTypeAsString(c) + " not handled");
    }
}
