#include "discovery/picture_orientation.h"

namespace rs::discovery {

std::string upright_filter(Orientation orientation) {
    switch (orientation) {
    case 2:
        return "hflip";
    case 3:
        return "hflip,vflip";
    case 4:
        return "vflip";
    case 5:
        return "transpose=cclock_flip";
    case 6:
        return "transpose=clock";
    case 7:
        return "transpose=clock_flip";
    case 8:
        return "transpose=cclock";
    default:
        return "";
    }
}

std::string turned_back_filter(Orientation orientation) {
    // Each turn is its own inverse but for the two quarter turns, which undo each other.
    if (orientation == 6) {
        return upright_filter(8);
    }
    if (orientation == 8) {
        return upright_filter(6);
    }
    return upright_filter(orientation);
}

} // namespace rs::discovery
