// kel_cut_sha256.so: the SHA-256 digest of the checksums through the crypto
// library's EVP interface (which picks the processor's own SHA instructions
// where there are any). Only the table is visible outside the module.
#include <openssl/evp.h>

#include "app/kel_sha256.h"

namespace {

void* kel_sha256_start() {
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    if (c != nullptr && EVP_DigestInit_ex(c, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(c);
        c = nullptr;
    }
    return c;
}

void kel_sha256_add(void* digest, const void* bytes, size_t n) {
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(digest), bytes, n);
}

void kel_sha256_finish(void* digest, unsigned char out[KEL_SHA256_BYTES]) {
    auto* c = static_cast<EVP_MD_CTX*>(digest);
    unsigned int n = 0;
    EVP_DigestFinal_ex(c, out, &n);
    EVP_DigestInit_ex(c, EVP_sha256(), nullptr);
}

void kel_sha256_release(void* digest) { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(digest)); }

}  // namespace

extern "C" __attribute__((visibility("default"))) const KEL_SHA256 kel_sha256_table = {
    sizeof(KEL_SHA256), &kel_sha256_start, &kel_sha256_add, &kel_sha256_finish, &kel_sha256_release,
};
