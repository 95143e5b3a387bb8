#pragma once

#include <chrono>
#include <string_view>

#include "base/result.h"
#include "discovery/encoder.h"
#include "records/records.h"

namespace rs::discovery {

// Why a soundtrack cannot be used.
inline constexpr const char* NO_AUDIO = "That file doesn't contain any audio I can use. Try a WAV, "
                                        "MP3, M4A/AAC, AIFF, FLAC or OGG file.";

// The length of a soundtrack file, as the encoder describes it; only regular files in the sound
// formats are read, and a run that takes longer than `limit` is ended.
Result<records::AudioInfo> probe_audio(std::string_view path,
                                       std::chrono::milliseconds limit = ENCODER_WAIT_LIMIT);

} // namespace rs::discovery
