#include "ui/SidePanelPicture.h"

#include "game/Game.h"

#include <random>

namespace rotavex {

namespace {
constexpr QRgb Silver = qRgb(192, 192, 192);
constexpr QRgb White = qRgb(255, 255, 255);
constexpr unsigned SpeckleSeed = 1999; // fixed, so the panel looks the same every run
} // namespace

QImage MakeSidePanelPicture()
{
    QImage picture(SidePanelWidth, SidePanelHeight, QImage::Format_RGB32);
    std::minstd_rand random(SpeckleSeed);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, random() % 3 == 0 ? White : Silver);
    }
    return picture;
}

} // namespace rotavex
