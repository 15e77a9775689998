/*
 * Opens a rating list as a byte stream behind ListSource, either the file itself or one text entry
 * inside a zip. OpenListSource opens the file and reads its first four bytes. On a zip signature
 * it passes the file to OpenZip, and otherwise it wraps the file in TextSource, which reads
 * forward from its own offset. For a zip, ZipFileSource lets libzip read the platform file through
 * a callback, and ZipEntrySource owns the opened archive and entry and streams the entry's
 * unpacked bytes. Failures come back as a translated phrase, and success as "".
 */
#include "import/list_source.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/translation.h"

namespace tabula::import {

using platform::Format;
using platform::Tr;
namespace {

// Turns an error number from the platform into readable text for the messages below.
std::string SystemError(int error) { return platform::ErrorText(error); }

class TextSource : public ListSource {
 public:
  explicit TextSource(std::unique_ptr<platform::RandomAccessFile> file, std::uint64_t size)
      : file_(std::move(file)), size_(size) {}

  // Reads at offset_ and advances by the bytes read, so successive calls stream the file; a read
  // of 0 bytes is the end. On an error, *got still reports what was read, but offset_ stays put.
  std::string Read(std::span<char> out, std::size_t* got) override {
    platform::ReadResult read = file_->ReadAt(
        offset_, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
    *got = read.bytes;
    if (read.error != 0) return Format(Tr("cannot be read (%s)"), {SystemError(read.error)});
    offset_ += read.bytes;
    return "";
  }
  std::uint64_t Size() const override { return size_; }
  const char* Kind() const override { return "text"; }

 private:
  std::unique_ptr<platform::RandomAccessFile> file_;
  std::uint64_t size_;
  std::uint64_t offset_ = 0;
};

// libzip reads the zip file through this: a seekable source over a
// platform file.
class ZipFileSource {
 public:
  // Must be created with new: libzip's FREE command ends it with delete this.
  ZipFileSource(std::unique_ptr<platform::RandomAccessFile> file, std::uint64_t size)
      : file_(std::move(file)), size_(size) {
    zip_error_init(&error_);
  }
  ~ZipFileSource() { zip_error_fini(&error_); }

  // The user pointer is the ZipFileSource given to zip_source_function_create. Every libzip
  // command is forwarded to it.
  static zip_int64_t Callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    return static_cast<ZipFileSource*>(user)->Command(data, length, cmd);
  }

 private:
  zip_int64_t Command(void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    switch (cmd) {
      // OPEN rewinds, so a reopened source reads again from the first byte.
      case ZIP_SOURCE_OPEN:
        offset_ = 0;
        return 0;
      // READ gives the count of bytes read, 0 at the end. A failure stores ZIP_ER_READ and the
      // system error in error_, where ZIP_SOURCE_ERROR later hands them to libzip.
      case ZIP_SOURCE_READ: {
        platform::ReadResult read =
            file_->ReadAt(offset_, std::span<std::uint8_t>(static_cast<std::uint8_t*>(data), length));
        if (read.error != 0) {
          zip_error_set(&error_, ZIP_ER_READ, read.error);
          return -1;
        }
        offset_ += read.bytes;
        return static_cast<zip_int64_t>(read.bytes);
      }
      case ZIP_SOURCE_CLOSE:
        return 0;
      // Only the size is reported, which is what SEEK_END-relative seeks are computed from.
      case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = size_;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
      // After FREE the object and its file are gone, so libzip must not call again with this
      // pointer.
      case ZIP_SOURCE_FREE:
        delete this;
        return 0;
      // The library helper turns the request (set, current or end, plus a delta) into an absolute
      // offset. When that offset is out of range, it sets error_ and offset_ keeps its old value.
      case ZIP_SOURCE_SEEK: {
        zip_int64_t to = zip_source_seek_compute_offset(offset_, size_, data, length, &error_);
        if (to < 0) return -1;
        offset_ = static_cast<std::uint64_t>(to);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(offset_);
      // The seekable set covers the commands handled above. Any other command reaches the default
      // and is refused.
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_SEEKABLE;
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  std::unique_ptr<platform::RandomAccessFile> file_;
  std::uint64_t size_;
  std::uint64_t offset_ = 0;
  zip_error_t error_;
};

// Owns both the archive and the entry opened from it. The destructor closes the entry before
// discarding the archive it belongs to.
class ZipEntrySource : public ListSource {
 public:
  ZipEntrySource(zip_t* archive, zip_file_t* entry, std::uint64_t size)
      : archive_(archive), entry_(entry), size_(size) {}
  ~ZipEntrySource() override {
    zip_fclose(entry_);
    zip_discard(archive_);
  }

  std::string Read(std::span<char> out, std::size_t* got) override {
    // Gives unpacked bytes, 0 at the end of the entry.
    zip_int64_t n = zip_fread(entry_, out.data(), out.size());
    if (n < 0) {
      *got = 0;
      return Format(Tr("cannot be unpacked (%s)"), {zip_file_strerror(entry_)});
    }
    *got = static_cast<std::size_t>(n);
    return "";
  }
  std::uint64_t Size() const override { return size_; }
  const char* Kind() const override { return "zip"; }

 private:
  zip_t* archive_;
  zip_file_t* entry_;
  std::uint64_t size_;
};

// OR with 0x20 lowers ASCII letters, so ".TXT" and ".Txt" match too, while the dot must be exact.
bool EndsWithTxt(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view end = name.substr(name.size() - 4);
  return end[0] == '.' && (end[1] | 0x20) == 't' && (end[2] | 0x20) == 'x' &&
         (end[3] | 0x20) == 't';
}

std::string OpenZip(std::unique_ptr<platform::RandomAccessFile> file, std::uint64_t size,
                    std::unique_ptr<ListSource>* source) {
  zip_error_t error;
  zip_error_init(&error);
  // Owned here until zip_source_function_create succeeds, which is why it is deleted by hand on
  // that failure.
  auto* user = new ZipFileSource(std::move(file), size);
  zip_source_t* zip_source = zip_source_function_create(ZipFileSource::Callback, user, &error);
  if (zip_source == nullptr) {
    delete user;
    zip_error_fini(&error);
    return Tr("cannot be read as a zip file");
  }
  // On failure the zip_source still belongs to this function. Once zip_open_from_source succeeds,
  // the archive owns it.
  zip_t* archive = zip_open_from_source(zip_source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    std::string problem = Format(Tr("is not a readable zip file (%s)"), {zip_error_strerror(&error)});
    zip_source_free(zip_source);  // frees `user` too
    zip_error_fini(&error);
    return problem;
  }
  zip_error_fini(&error);
  zip_int64_t entries = zip_get_num_entries(archive, 0);
  zip_int64_t chosen = -1;
  int texts = 0;
  // Counts the entries ending in ".txt". chosen keeps the index of the last one found.
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (name != nullptr && EndsWithTxt(name)) {
      chosen = i;
      ++texts;
    }
  }
  // A zip of exactly one entry is taken whatever that entry's name is.
  if (texts == 0 && entries == 1) chosen = 0;
  // Several .txt entries are refused rather than guessed between, so a zip holding "list.txt" and
  // "readme.txt" fails. No .txt entry among zero or several entries fails with the other message.
  if (chosen < 0 || texts > 1) {
    zip_discard(archive);
    return texts > 1 ? Tr("holds more than one .txt file: unpack the list and import it")
                     : Tr("holds no .txt file: it is not a rating list download");
  }
  zip_stat_t stat;
  zip_stat_init(&stat);
  // Stays 0 when the stat fails or lacks a size, which ListSource::Size reads as not known.
  std::uint64_t entry_size = 0;
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(chosen), 0, &stat) == 0 &&
      (stat.valid & ZIP_STAT_SIZE)) {
    entry_size = stat.size;
  }
  zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(chosen), 0);
  if (entry == nullptr) {
    std::string problem = Format(Tr("cannot be unpacked (%s)"), {zip_strerror(archive)});
    zip_discard(archive);
    return problem;
  }
  *source = std::make_unique<ZipEntrySource>(archive, entry, entry_size);
  return "";
}

}  // namespace

std::string OpenListSource(platform::FileSystem& files, const std::string& path,
                           std::unique_ptr<ListSource>* source) {
  std::unique_ptr<platform::RandomAccessFile> file;
  // A missing file gets the short "not found". Every other open error quotes the system's text.
  if (int error = files.OpenForReading(path, &file)) {
    return error == ENOENT ? std::string(Tr("not found"))
                           : Format(Tr("cannot be opened (%s)"), {SystemError(error)});
  }
  std::uint64_t size = 0;
  if (int error = file->Size(&size)) return Format(Tr("cannot be read (%s)"), {SystemError(error)});
  // Zero-filled, and a file shorter than four bytes gives read.bytes < 4, so it is read as text.
  std::uint8_t magic[4] = {};
  platform::ReadResult read = file->ReadAt(0, magic);
  if (read.error != 0) return Format(Tr("cannot be read (%s)"), {SystemError(read.error)});
  // A zip starts with an entry ("PK\3\4"), or with the end of its
  // directory when it is empty ("PK\5\6"), or with the marker of a spanned
  // zip ("PK\7\8"): read as a zip, never as text.
  if (read.bytes == 4 && magic[0] == 'P' && magic[1] == 'K' &&
      ((magic[2] == 3 && magic[3] == 4) || (magic[2] == 5 && magic[3] == 6) ||
       (magic[2] == 7 && magic[3] == 8))) {
    return OpenZip(std::move(file), size, source);
  }
  *source = std::make_unique<TextSource>(std::move(file), size);
  return "";
}

}  // namespace tabula::import
