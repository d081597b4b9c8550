/*
 * Each accessor passes one embedded PNG to juce::ImageCache::getFromMemory, which decodes it on
 * first use and hands back the cached image for the same data while it stays cached.
 */
#include "framework/resources/MeterImages.h"

#include <MeterImagesData.h>

namespace cmn
{
juce::Image MeterImages::horizontalBarGradient()
{
    return juce::ImageCache::getFromMemory (kg_meter_images::bar_gradient_h_png, kg_meter_images::bar_gradient_h_pngSize);
}

juce::Image MeterImages::verticalBarGradient()
{
    return juce::ImageCache::getFromMemory (kg_meter_images::bar_gradient_v_png, kg_meter_images::bar_gradient_v_pngSize);
}

juce::Image MeterImages::compactMeterOverlay()
{
    return juce::ImageCache::getFromMemory (kg_meter_images::compact_meter_overlay_png, kg_meter_images::compact_meter_overlay_pngSize);
}

juce::Image MeterImages::sliderThumb()
{
    return juce::ImageCache::getFromMemory (kg_meter_images::slider_thumb_png, kg_meter_images::slider_thumb_pngSize);
}

} // namespace cmn
