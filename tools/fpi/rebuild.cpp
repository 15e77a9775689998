#include "fpi/rebuild.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "archive/key_checker.h"
#include "archive/key_writer.h"
#include "archive/player_file.h"

namespace tabula::fpi {
namespace {

using archive::kPlayerRecordSize;

constexpr std::size_t kNameOffset = 8;
constexpr std::size_t kNameWidth = 32;
constexpr std::size_t kRatingOffset = 45;
constexpr std::size_t kRatingWidth = 4;
// Records read at a time: about 2 MB.
constexpr std::size_t kRecordsPerRead = 32768;
// Lists shorter than this sort their names on one thread.
constexpr std::size_t kPlayersForTwoThreads = 16384;
// Entries handed to the builder between two looks at progress and
// cancellation.
constexpr std::uint64_t kEntriesPerAdvance = 65536;

// Entries a node holds with a given key length: 2m, m = 509 / (key part + 6).
std::uint64_t NodeCapacity(int key_length) {
  return 2 * static_cast<std::uint64_t>(509 / (key_length + 1 + 6));
}

// Nodes that a bottom-up build with full nodes needs at most: every entry
// lies in exactly one node, and each level has at most one node that is not
// full; two per level leaves room for a builder that evens out the last two.
std::uint64_t NodesNeeded(std::uint64_t entries, int key_length) {
  std::uint64_t capacity = NodeCapacity(key_length);
  return (entries + capacity - 1) / capacity + 2 * 7;
}

// The largest number of players any key length can hold.
std::uint64_t MaxPlayers() {
  std::uint64_t entries = (kMaxNodes - 2 * 7) * NodeCapacity(kShortestNameKeyLength);
  return (entries - 1) / 2;
}

bool IsBaseNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// The system's error code in the users' words.
std::string ErrorText(int error) {
  switch (error) {
    case ENOENT: return "file inesistente";
    case EACCES:
    case EPERM: return "accesso negato";
    case ENOSPC: return "disco pieno";
    case EDQUOT: return "spazio disco esaurito";
    case EROFS: return "disco protetto in scrittura";
    case EIO: return "errore del disco";
    case EISDIR: return "è una cartella";
    case EFBIG: return "file troppo grande";
    case ENAMETOOLONG: return "nome troppo lungo";
    default: return "errore " + std::to_string(error);
  }
}

std::uint32_t BigEndian32(const char* p) {
  auto b = [p](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

std::uint64_t BigEndian64(const std::uint8_t* p) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | p[i];
  return value;
}

// Length of `text` without its trailing blanks and zero bytes.
std::size_t TrimmedLength(const char* text, std::size_t length) {
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
  return length;
}

// One name key waiting to be sorted: its first twelve bytes as numbers, so
// that most comparisons need not look at the key itself, and keys of up to
// twelve bytes are whole in the item.
struct NameItem {
  std::uint64_t prefix;  // bytes 0-7
  std::uint32_t more;    // bytes 8-11
  std::uint32_t record;
};
constexpr std::size_t kBytesInItem = 12;

std::uint8_t ItemByte(const NameItem& item, std::size_t byte) {
  return static_cast<std::uint8_t>(byte < 8 ? item.prefix >> (56 - 8 * byte)
                                            : item.more >> (24 - 8 * (byte - 8)));
}

// The two keys of every record, as compact as they can be: the name keys
// zero-padded to the key length one after another, the ratings as numbers
// whose byte order is the key order.
struct Keys {
  int name_length = 0;
  std::vector<std::uint8_t> names;  // players * name_length
  std::vector<std::uint32_t> ratings;
  // How many name keys begin with each pair of bytes.
  std::vector<std::uint32_t> name_buckets = std::vector<std::uint32_t>(65536);

  const std::uint8_t* Name(std::uint32_t record) const {
    return names.data() + static_cast<std::size_t>(record - 1) * name_length;
  }
};

// Orders name items by their key, then by record number.
class NameOrder {
 public:
  explicit NameOrder(const Keys& keys)
      : keys_(keys),
        length_(static_cast<std::size_t>(keys.name_length)),
        rest_(length_ > kBytesInItem ? length_ - kBytesInItem : 0) {}

  bool operator()(const NameItem& a, const NameItem& b) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (a.more != b.more) return a.more < b.more;
    if (int c = RestCompare(a, b)) return c < 0;
    return a.record < b.record;
  }
  // The key bytes that the items do not hold.
  int RestCompare(const NameItem& a, const NameItem& b) const {
    if (rest_ == 0) return 0;
    return std::memcmp(keys_.Name(a.record) + kBytesInItem, keys_.Name(b.record) + kBytesInItem,
                       rest_);
  }
  bool HasRest() const { return rest_ != 0; }
  // Key bytes held by the items.
  std::size_t ItemBytes() const { return std::min(length_, kBytesInItem); }

 private:
  const Keys& keys_;
  std::size_t length_;
  std::size_t rest_;
};

// Sorts items that agree on their first `byte` key bytes: a stable counting
// pass on the next byte, then each part on its own, down to parts small
// enough for a comparison sort. Record order within equal bytes is kept by
// every pass, so it only needs restoring where the bytes that the items do
// not hold are compared.
void SortNameRange(NameItem* items, NameItem* scratch, std::size_t n, std::size_t byte,
                   const NameOrder& order) {
  constexpr std::size_t kSmall = 64;
  if (n <= kSmall) {
    std::sort(items, items + n, order);
    return;
  }
  if (byte == order.ItemBytes()) {
    if (order.HasRest()) {
      std::stable_sort(items, items + n, [&order](const NameItem& a, const NameItem& b) {
        return order.RestCompare(a, b) < 0;
      });
    }
    return;
  }
  std::size_t counts[256] = {};
  for (std::size_t i = 0; i < n; ++i) ++counts[ItemByte(items[i], byte)];
  if (counts[ItemByte(items[0], byte)] == n) {
    SortNameRange(items, scratch, n, byte + 1, order);
    return;
  }
  std::size_t starts[257];
  starts[0] = 0;
  for (int b = 0; b < 256; ++b) starts[b + 1] = starts[b] + counts[b];
  std::size_t next[256];
  std::copy(starts, starts + 256, next);
  for (std::size_t i = 0; i < n; ++i) scratch[next[ItemByte(items[i], byte)]++] = items[i];
  std::copy(scratch, scratch + n, items);
  for (int b = 0; b < 256; ++b) {
    if (counts[b] > 1) {
      SortNameRange(items + starts[b], scratch + starts[b], counts[b], byte + 1, order);
    }
  }
}

// Name keys in key order: a counting pass on the first two bytes (stable, so
// each bucket stays in record order), then the buckets one by one, shared
// between two threads by count.
std::vector<NameItem> SortNames(const Keys& keys) {
  const std::size_t players = keys.ratings.size();
  std::vector<std::uint32_t> starts(65537, 0);
  for (std::size_t b = 0; b < 65536; ++b) starts[b + 1] = starts[b] + keys.name_buckets[b];
  std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
  std::vector<NameItem> items(players);
  const NameOrder order(keys);
  for (std::uint32_t record = 1; record <= players; ++record) {
    const std::uint8_t* name = keys.Name(record);
    std::uint32_t more = 0;
    for (std::size_t i = 8; i < kBytesInItem; ++i) {
      more = more << 8 | (i < order.ItemBytes() ? name[i] : 0);
    }
    items[next[name[0] << 8 | name[1]]++] = {BigEndian64(name), more, record};
  }
  std::vector<NameItem> scratch(players);
  auto sort_buckets = [&](std::size_t first, std::size_t last) {
    for (std::size_t b = first; b < last; ++b) {
      if (starts[b + 1] - starts[b] > 1) {
        SortNameRange(items.data() + starts[b], scratch.data() + starts[b],
                      starts[b + 1] - starts[b], 2, order);
      }
    }
  };
  // The first bucket that starts past the middle.
  std::size_t half = static_cast<std::size_t>(
      std::upper_bound(starts.begin(), starts.end(), players / 2) - starts.begin());
  half = std::min<std::size_t>(half, 65536);
  if (players < kPlayersForTwoThreads) {
    sort_buckets(0, 65536);
  } else {
    std::thread other(sort_buckets, half, 65536);
    sort_buckets(0, half);
    other.join();
  }
  return items;
}

// Rating keys in key order, each as rating << 32 | record: two stable
// counting passes, on the last two bytes of the rating and then on the first
// two, over entries that start in record order.
std::vector<std::uint64_t> SortRatings(const std::vector<std::uint32_t>& ratings) {
  const std::size_t players = ratings.size();
  std::vector<std::uint64_t> first(players), second(players);
  for (std::uint32_t i = 0; i < players; ++i) {
    first[i] = static_cast<std::uint64_t>(ratings[i]) << 32 | (i + 1);
  }
  for (int shift : {32, 48}) {
    std::vector<std::uint32_t> next(65536, 0);
    for (std::uint64_t item : first) ++next[(item >> shift) & 0xffff];
    std::uint32_t sum = 0;
    for (auto& n : next) sum += std::exchange(n, sum);
    for (std::uint64_t item : first) second[next[(item >> shift) & 0xffff]++] = item;
    first.swap(second);
  }
  return first;
}

class Rebuild {
 public:
  Rebuild(platform::FileSystem& files, const std::string& base, Progress* progress,
          const RebuildOptions& options)
      : files_(files),
        base_(base),
        text_name_(base + ".TXT"),
        node_name_(base + ".KEY"),
        map_name_(base + ".MAP"),
        temp_node_name_(TemporaryNodeFileName(base)),
        temp_map_name_(TemporaryMapFileName(base)),
        progress_(progress),
        options_(options) {}

  RebuildResult Run() {
    if (ReadPlayers() && !Cancelled() && WritePair() && Verify() && Commit()) {
      result_.outcome = RebuildResult::Outcome::kDone;
    }
    if (result_.outcome != RebuildResult::Outcome::kDone) RemoveTemporaryFiles();
    return result_;
  }

 private:
  // "FPI: FILE: PROBLEM; chiavi invariate": the old pair stays as it was.
  bool Fail(const std::string& file, const std::string& problem) {
    return FailWith("FPI: " + file + ": " + problem + "; chiavi invariate");
  }
  bool FailWith(std::string message) {
    result_.outcome = RebuildResult::Outcome::kFailed;
    result_.message = std::move(message);
    return false;
  }

  bool Cancelled() {
    if (options_.cancelled && options_.cancelled()) {
      result_.outcome = RebuildResult::Outcome::kCancelled;
      return true;
    }
    return false;
  }

  void Step(std::string_view what, std::uint64_t total) {
    if (progress_) progress_->Step(what, total);
  }
  void Advance(std::uint64_t done) {
    if (progress_) progress_->Advance(done);
  }

  bool ReadPlayers() {
    std::unique_ptr<platform::RandomAccessFile> file;
    if (int error = files_.OpenForReading(text_name_, &file)) {
      if (error == ENOENT) return Fail(text_name_, "non trovato");
      return Fail(text_name_, "illeggibile (" + ErrorText(error) + ")");
    }
    std::uint64_t size = 0;
    if (int error = file->Size(&size)) {
      return Fail(text_name_, "illeggibile (" + ErrorText(error) + ")");
    }
    if (std::uint64_t rest = size % kPlayerRecordSize) {
      return Fail(text_name_, "l'ultimo record ha " + std::to_string(rest) +
                                  " byte invece di 66");
    }
    const std::uint64_t players = size / kPlayerRecordSize;
    keys_.name_length = NameKeyLengthFor(players);
    if (options_.name_key_length != 0 && keys_.name_length != 0) {
      keys_.name_length = std::clamp(options_.name_key_length, kShortestNameKeyLength,
                                     keys_.name_length);
    }
    if (keys_.name_length == 0) {
      return Fail(text_name_, std::to_string(players) + " giocatori, troppi (massimo " +
                                  std::to_string(MaxPlayers()) + ")");
    }
    result_.players = static_cast<std::uint32_t>(players);
    result_.name_key_length = keys_.name_length;

    const std::size_t length = static_cast<std::size_t>(keys_.name_length);
    keys_.names.assign(players * length, 0);
    keys_.ratings.resize(players);
    Step("lettura " + text_name_, size);
    std::vector<std::uint8_t> buffer(kRecordsPerRead * kPlayerRecordSize);
    for (std::uint64_t first = 0; first < players; first += kRecordsPerRead) {
      if (Cancelled()) return false;
      std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kRecordsPerRead, players - first));
      std::span<std::uint8_t> chunk(buffer.data(), count * kPlayerRecordSize);
      platform::ReadResult read = file->ReadAt(first * kPlayerRecordSize, chunk);
      if (read.error != 0) {
        return Fail(text_name_, "illeggibile (" + ErrorText(read.error) + ")");
      }
      if (read.bytes != chunk.size()) {
        return Fail(text_name_, "si è accorciato durante la lettura");
      }
      for (std::size_t i = 0; i < count; ++i) {
        const char* record = reinterpret_cast<const char*>(chunk.data()) + i * kPlayerRecordSize;
        const char* name = record + kNameOffset;
        std::size_t n = TrimmedLength(name, std::min(TrimmedLength(name, kNameWidth), length));
        std::uint8_t* key = keys_.names.data() + (first + i) * length;
        std::memcpy(key, name, n);
        ++keys_.name_buckets[key[0] << 8 | key[1]];
        keys_.ratings[first + i] = BigEndian32(record + kRatingOffset);
      }
      Advance((first + count) * kPlayerRecordSize);
    }
    return true;
  }

  bool WritePair() {
    Step("ordinamento dei nomi", 0);
    std::vector<NameItem> names = SortNames(keys_);
    if (Cancelled()) return false;
    // The ratings are sorted on the second core while the names are written;
    // every way out of here waits for it.
    std::vector<std::uint64_t> ratings;
    std::jthread rating_sort([this, &ratings] { ratings = SortRatings(keys_.ratings); });

    std::unique_ptr<platform::WritableFile> node_file, map_file;
    if (int error = files_.Create(temp_node_name_, &node_file)) {
      return Fail(temp_node_name_, "non creato (" + ErrorText(error) + ")");
    }
    if (int error = files_.Create(temp_map_name_, &map_file)) {
      return Fail(temp_map_name_, "non creato (" + ErrorText(error) + ")");
    }
    archive::KeyFileShape shape;
    shape.key_length = keys_.name_length;
    shape.key_count = 2;
    shape.key_kind = 'A';
    const std::uint64_t entries = 2 * static_cast<std::uint64_t>(result_.players);
    archive::KeyFileBuilder builder(shape, entries, node_file.get());
    Step("scrittura " + node_name_, entries);

    const std::size_t length = static_cast<std::size_t>(keys_.name_length);
    std::uint64_t added = 0;
    auto add = [&](std::uint8_t key_number, std::string_view key, std::uint32_t record) {
      if (int error = builder.Add(key_number, key, record)) {
        return Fail(temp_node_name_, "scrittura fallita (" + ErrorText(error) + ")");
      }
      if (++added % kEntriesPerAdvance == 0) {
        Advance(added);
        if (Cancelled()) return false;
      }
      return true;
    };
    // Short keys are whole in the items; longer ones are fetched from the
    // key array in an order that is random there, so ahead of their turn.
    char whole[kBytesInItem];
    for (std::size_t i = 0; i < names.size(); ++i) {
      const NameItem& item = names[i];
      const char* name = whole;
      if (length <= kBytesInItem) {
        for (std::size_t b = 0; b < length; ++b) whole[b] = static_cast<char>(ItemByte(item, b));
      } else {
        constexpr std::size_t kAhead = 16;
        if (i + kAhead < names.size()) __builtin_prefetch(keys_.Name(names[i + kAhead].record));
        name = reinterpret_cast<const char*>(keys_.Name(item.record));
      }
      std::size_t n = length;
      while (n > 0 && name[n - 1] == '\0') --n;
      if (!add(1, std::string_view(name, n), item.record)) return false;
    }
    names = {};
    keys_.names = {};
    rating_sort.join();
    keys_.ratings = {};
    for (std::uint64_t item : ratings) {
      char rating[kRatingWidth];
      for (std::size_t i = 0; i < kRatingWidth; ++i) {
        rating[i] = static_cast<char>(item >> (56 - 8 * i));
      }
      std::size_t n = kRatingWidth;
      while (n > 0 && rating[n - 1] == '\0') --n;
      if (!add(2, std::string_view(rating, n), static_cast<std::uint32_t>(item))) return false;
    }
    Advance(entries);
    if (int error = builder.Finish(map_file.get(), result_.players)) {
      return Fail(base_ + ".NEW.KEY/MAP", "scrittura fallita (" + ErrorText(error) + ")");
    }
    result_.keys = entries;
    result_.levels = builder.tree_height();
    result_.nodes = builder.node_count();
    if (result_.nodes > kMaxNodes) {
      return Fail(temp_node_name_, std::to_string(result_.nodes) + " nodi, troppi (massimo " +
                                       std::to_string(kMaxNodes) + ")");
    }
    // Durable before anything is renamed: a crash after the renames must not
    // find the new names holding data that never reached the disk.
    Step("salvataggio su disco", 0);
    for (auto* entry : {&node_file, &map_file}) {
      const std::string& name = entry == &node_file ? temp_node_name_ : temp_map_name_;
      int error = (*entry)->Sync();
      int close_error = (*entry)->Close();
      entry->reset();
      if (error == 0) error = close_error;
      if (error != 0) return Fail(name, "scrittura fallita (" + ErrorText(error) + ")");
    }
    return true;
  }

  bool Verify() {
    if (!options_.verify) return true;
    if (Cancelled()) return false;
    Step("verifica delle chiavi", 0);
    archive::KeyFileCheck check = archive::CheckKeyFiles(files_, temp_node_name_);
    if (!check.ok) return Fail(temp_node_name_, "difettoso (" + check.problem + ")");
    if (check.entry_count != result_.keys) {
      return Fail(temp_node_name_, std::to_string(check.entry_count) + " chiavi invece di " +
                  std::to_string(result_.keys));
    }
    return true;
  }

  // The node file first, the map file last. A reader opens the map file and
  // takes the tree's shape from its header, so the header that describes the
  // new nodes goes in place only once they are there, as the last step.
  bool Commit() {
    if (Cancelled()) return false;
    if (options_.begin_commit) options_.begin_commit();
    bool ok = false;
    if (int error = files_.Rename(temp_node_name_, node_name_)) {
      Fail(node_name_, "non sostituibile (" + ErrorText(error) + ")");
    } else if (int error = files_.Rename(temp_map_name_, map_name_)) {
      FailWith("FPI: " + node_name_ + " sostituito, " + map_name_ + " no (" + ErrorText(error) +
               "): rilanciare FPI");
    } else {
      ok = true;
    }
    if (options_.end_commit) options_.end_commit();
    return ok;
  }

  void RemoveTemporaryFiles() {
    // A file that was never made, or was renamed already, answers ENOENT.
    files_.Remove(temp_node_name_);
    files_.Remove(temp_map_name_);
  }

  platform::FileSystem& files_;
  const std::string base_;
  const std::string text_name_, node_name_, map_name_, temp_node_name_, temp_map_name_;
  Progress* progress_;
  const RebuildOptions& options_;
  Keys keys_;
  RebuildResult result_;
};

}  // namespace

std::optional<std::string> ParseArguments(int argc, const char* const* argv) {
  if (argc != 2) return std::nullopt;
  std::string_view text = argv[1];
  constexpr std::string_view kPrefix = "0,1,";
  if (!text.starts_with(kPrefix)) return std::nullopt;
  std::string_view base = text.substr(kPrefix.size());
  if (base.empty() || base.size() > 8) return std::nullopt;
  if (!std::all_of(base.begin(), base.end(), IsBaseNameCharacter)) return std::nullopt;
  return std::string(base);
}

std::string UsageLine() {
  return "uso: FPI 0,1,NOME  (da NOME.TXT ricostruisce NOME.KEY e NOME.MAP)";
}

int NameKeyLengthFor(std::uint64_t players) {
  for (int length = kNameKeyLength; length >= kShortestNameKeyLength; --length) {
    if (NodesNeeded(2 * players + 1, length) <= kMaxNodes) return length;
  }
  return 0;
}

RebuildResult RebuildKeyFiles(platform::FileSystem& files, const std::string& base,
                              Progress* progress, const RebuildOptions& options) {
  return Rebuild(files, base, progress, options).Run();
}

std::string SummaryLine(const std::string& base, const RebuildResult& result, double seconds) {
  char line[160];
  std::snprintf(line, sizeof line, "FPI: %s.TXT: %u giocatori, %llu chiavi, %d %s, %.1f secondi",
                base.c_str(), static_cast<unsigned>(result.players),
                static_cast<unsigned long long>(result.keys), result.levels,
                result.levels == 1 ? "livello" : "livelli", seconds);
  return line;
}

std::string TemporaryNodeFileName(const std::string& base) { return base + ".NEW.KEY"; }
std::string TemporaryMapFileName(const std::string& base) { return base + ".NEW.MAP"; }

}  // namespace tabula::fpi
