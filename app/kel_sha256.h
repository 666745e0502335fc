// The SHA-256 digest of the checksums as a loadable module: the digest and
// the crypto library behind it are built into kel_cut_sha256.so, installed
// beside kel_cut, and loaded only when a cut writes checksums, so every
// other run starts without that library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// File name of the module and the C name of its table.
constexpr const char* KEL_SHA256_MODULE_FILE = "kel_cut_sha256.so";
constexpr const char* KEL_SHA256_SYMBOL = "kel_sha256_table";
constexpr size_t KEL_SHA256_BYTES = 32;

// The digest's operations. A digest is an opaque handle.
struct KEL_SHA256 {
    uint32_t size;  // sizeof(KEL_SHA256) as the module was built: another size is refused
    // A new digest of no bytes yet; nullptr when none can be made.
    void* (*start)();
    // Adds n bytes.
    void (*add)(void* digest, const void* bytes, size_t n);
    // The digest of the bytes added so far into `out`; the digest starts again empty.
    void (*finish)(void* digest, unsigned char out[KEL_SHA256_BYTES]);
    // Frees a digest (nullptr does nothing).
    void (*release)(void* digest);
};

// The program's digest: the module loaded at the first need; nullptr, with
// the reason in `error`, when it cannot be loaded.
const KEL_SHA256* kel_sha256_module(std::string& error);

// The n bytes of a digest as lower-case hexadecimal, as sha256sum writes it.
std::string kel_hex(const unsigned char* md, size_t n);
