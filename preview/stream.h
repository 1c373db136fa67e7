// Reading a spool file and telling which printer language it holds.
#pragma once

#include <string>
#include <string_view>

namespace vexmoor {

// Spool files larger than this are refused rather than read.
inline constexpr size_t kMaxSpoolBytes = size_t(64) << 20;

enum class StreamKind { kUnknown, kPcl, kEscp };

// Reads the whole file into `data`; on failure returns false with a reason.
bool ReadSpool(const std::string& path, std::string& data, std::string* error);

// Judged from the escape sequences the stream starts with.
StreamKind DetectStream(std::string_view data);

}  // namespace vexmoor
