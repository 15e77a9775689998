#include "archive/index_engine.h"

namespace tabula::archive {

class IndexEngine::Impl {
 public:
  explicit Impl(platform::FileSystem& files) : files_(files) {}
  platform::FileSystem& files_;
};

IndexEngine::IndexEngine(platform::FileSystem& files) : impl_(std::make_unique<Impl>(files)) {}
IndexEngine::~IndexEngine() = default;

IndexAnswer IndexEngine::Execute(std::string_view) { return {IndexStatus::kMalformed, 0}; }

}  // namespace tabula::archive
