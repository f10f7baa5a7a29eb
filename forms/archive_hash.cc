#include "archive_hash.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace wad::exporting {
namespace {

// OpenSSL's SHA-256 uses the processor's SHA instructions where there are
// some: an archive of 512 MiB is hashed in a fraction of a second, several
// times faster than a portable implementation.
class Sha256 {
 public:
  Sha256() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    ok_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
  }
  void add(const void* data, size_t size) {
    ok_ = ok_ && EVP_DigestUpdate(context_.get(), data, size) == 1;
  }
  // Lower-case hex; empty when the library failed.
  std::string hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!ok_ || EVP_DigestFinal_ex(context_.get(), digest, &size) != 1) return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
      out += kDigits[digest[i] >> 4];
      out += kDigits[digest[i] & 15];
    }
    return out;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_;
  bool ok_ = false;
};

}  // namespace

std::string sha256Hex(Bytes bytes) {
  Sha256 hash;
  hash.add(bytes.data(), bytes.size());
  return hash.hex();
}

std::string sourceSha256Hex(const ArchiveSource& source, const std::atomic<bool>* cancel) {
  Sha256 hash;
  std::vector<uint8_t> piece(size_t(1) << 20);
  for (int64_t at = 0; !(cancel && cancel->load());) {
    const SourceRead read = source.readAt(at, piece.size(), piece.data());
    if (!read.error.empty()) return {};
    if (read.count == 0) return hash.hex();
    hash.add(piece.data(), read.count);
    at += int64_t(read.count);
  }
  return {};
}

std::string fileSha256Hex(const std::string& path, const std::atomic<bool>* cancel) {
  // Opened as an archive is: a FIFO or device, which could block or never end,
  // is refused.
  const std::unique_ptr<ArchiveSource> source = openArchiveSource(path);
  return source ? sourceSha256Hex(*source, cancel) : std::string();
}

}  // namespace wad::exporting
