#pragma once

#include <string>

namespace rs::records {

// What a shot is made of. Every decision about a shot asks this, never the record's text.
enum class ShotKind { Sequence, Slideshow, Video };

// A shot's "mode" as its record carries it: the kind, and the text it was read as. Only
// "slideshow" and "video", spelled exactly so, name their kinds; any other text reads as a
// numbered sequence and is written back as it was read, so a record passes through unchanged.
class ShotMode {
public:
    // A numbered sequence, "sequence".
    ShotMode() = default;
    // The kind with its own text. Not explicit, so that `shot.mode = ShotKind::Video` reads as
    // what it does.
    ShotMode(ShotKind kind);

    // The mode a record's text names.
    static ShotMode from_text(std::string text);

    ShotKind kind() const { return m_kind; }
    const std::string& text() const { return m_text; }

    bool operator==(const ShotMode&) const = default;

private:
    ShotMode(ShotKind kind, std::string text);

    ShotKind m_kind = ShotKind::Sequence;
    std::string m_text = "sequence";
};

} // namespace rs::records
