// tavone-artwork: renders the panel photographs and the logo that the editor embeds.
//   tavone-artwork OUTPUT_FOLDER [FONT_FOLDER]
#include "PanelArtwork.h"

#include "../common/CommandLineTool.h"

#include <iostream>

namespace
{
constexpr float jpegQuality = 0.93f;
const char* const defaultFontFolder = "/usr/share/fonts/truetype/open-sans";

using tavone::tools::ToolError;

// Throws ToolError both when the file cannot be read and when its bytes give no typeface, so
// callers never get a null pointer.
juce::Typeface::Ptr loadFont (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        throw ToolError ("cannot read the font " + file.getFullPathName());

    auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    if (typeface == nullptr)
        throw ToolError ("not a usable font: " + file.getFullPathName());
    return typeface;
}

void writeImage (tavone::tools::ToolOutputs& outputs, const juce::Image& image, juce::ImageFileFormat& format, const juce::File& file)
{
    // The writer's success or failure goes back to outputs.write as the lambda's result.
    outputs.write (file, [&] (juce::OutputStream& out) { return format.writeImageToStream (image, out); }, "");
}

int run (const juce::StringArray& arguments, tavone::tools::ToolOutputs& outputs)
{
    if (arguments.size() < 1 || arguments.size() > 2)
        throw ToolError ("usage: tavone-artwork OUTPUT_FOLDER [FONT_FOLDER]");

    // getChildFile returns an absolute path as it stands, so relative and absolute arguments both
    // work.
    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]);
    if (! output.isDirectory())
        throw ToolError ("no such folder: " + output.getFullPathName());

    const juce::File fontFolder = juce::File::getCurrentWorkingDirectory().getChildFile (arguments.size() > 1 ? arguments[1] : juce::String (defaultFontFolder));
    // Both fonts load before any rendering, so a missing or broken one ends the run before a
    // picture is written.
    const PanelFonts fonts { loadFont (fontFolder.getChildFile ("OpenSans-Bold.ttf")),
                             loadFont (fontFolder.getChildFile ("OpenSans-Regular.ttf")) };

    // Rendered once for three uses: drawn onto both front panels and written as a file of its own.
    const auto logo = renderLogo (fonts);
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (jpegQuality);
    juce::PNGImageFormat png;

    // The two front panels differ in the flag alone, which adds the tube's light to an otherwise
    // equal picture.
    writeImage (outputs, renderFrontPanel (fonts, logo, false), jpeg, output.getChildFile ("wyv_panel_front_off.jpg"));
    writeImage (outputs, renderFrontPanel (fonts, logo, true), jpeg, output.getChildFile ("wyv_panel_front_on.jpg"));
    writeImage (outputs, renderBackPanel (fonts), jpeg, output.getChildFile ("wyv_panel_back.jpg"));
    // PNG, because the logo has a transparent background, which JPEG cannot hold.
    writeImage (outputs, logo, png, output.getChildFile ("wyv_logo_rojo.png"));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    return tavone::tools::runCommandLineTool ("tavone-artwork", argc, argv, run);
}
