/*
 * Maps between ShotKind and its mode text: kind_text spells each kind, with Sequence as the
 * fallback after the switch.
 */
#include "records/shot_kind.h"

#include <utility>

namespace rs::records {

namespace {

const char* kind_text(ShotKind kind) {
    switch (kind) {
    case ShotKind::Slideshow:
        return "slideshow";
    case ShotKind::Video:
        return "video";
    case ShotKind::Sequence:
        break;
    }
    return "sequence";
}

} // namespace

ShotMode::ShotMode(ShotKind kind)
    : ShotMode(kind, kind_text(kind)) {
}

ShotMode::ShotMode(ShotKind kind, std::string text)
    : m_kind(kind)
    , m_text(std::move(text)) {
}

// Only an exact match names a kind: "Video" or "video " read as a sequence, yet keep their own
// text for writing back.
ShotMode ShotMode::from_text(std::string text) {
    ShotKind kind = ShotKind::Sequence;
    if (text == kind_text(ShotKind::Slideshow)) {
        kind = ShotKind::Slideshow;
    } else if (text == kind_text(ShotKind::Video)) {
        kind = ShotKind::Video;
    }
    return ShotMode(kind, std::move(text));
}

} // namespace rs::records
