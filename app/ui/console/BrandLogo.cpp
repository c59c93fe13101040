/*
 * Looks the logo up on first use and keeps the result, even a null image, so a failed lookup is
 * not repeated.
 */
#include "app/ui/console/BrandLogo.h"

#include <utility>

namespace qv::ui {

BrandLogo::BrandLogo(Lookup lookup) : lookup_(std::move(lookup)) {}

BrandLogo& BrandLogo::shared() {
    static BrandLogo logo(&BrandLogo::readResource);
    return logo;
}

QImage BrandLogo::readResource() { return QImage(kResource, "PNG"); }

const QImage& BrandLogo::image() {
    if (!image_) image_ = lookup_ ? lookup_() : QImage();
    return *image_;
}

}  // namespace qv::ui
