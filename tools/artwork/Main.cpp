// tavone-artwork: renders the panel photographs and the logo that the editor embeds.
//   tavone-artwork OUTPUT_FOLDER [FONT_FOLDER]
#include "PanelArtwork.h"

#include <iostream>

namespace
{
constexpr float jpegQuality = 0.93f;
const char* const defaultFontFolder = "/usr/share/fonts/truetype/open-sans";

struct ArtworkError
{
    juce::String message;
};

juce::Typeface::Ptr loadFont (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        throw ArtworkError { "cannot read the font " + file.getFullPathName() };

    auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    if (typeface == nullptr)
        throw ArtworkError { "not a usable font: " + file.getFullPathName() };
    return typeface;
}

// Written beside the target and moved into place when complete, so an old image is never left half-replaced.
void writeImage (const juce::Image& image, juce::ImageFileFormat& format, const juce::File& file)
{
    const juce::TemporaryFile temporary (file);
    bool written = false;
    {
        juce::FileOutputStream stream (temporary.getFile());
        written = stream.openedOk() && format.writeImageToStream (image, stream);
        stream.flush();
        written = written && stream.getStatus().wasOk();
    }
    if (! written || ! temporary.overwriteTargetFileWithTemporary())
        throw ArtworkError { "cannot write " + file.getFullPathName() };
    std::cout << "wrote " << file.getFullPathName() << "\n";
}

int run (const juce::StringArray& arguments)
{
    if (arguments.size() < 1 || arguments.size() > 2)
        throw ArtworkError { "usage: tavone-artwork OUTPUT_FOLDER [FONT_FOLDER]" };

    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]);
    if (! output.isDirectory())
        throw ArtworkError { "no such folder: " + output.getFullPathName() };

    const juce::File fontFolder = juce::File::getCurrentWorkingDirectory().getChildFile (arguments.size() > 1 ? arguments[1] : juce::String (defaultFontFolder));
    const PanelFonts fonts { loadFont (fontFolder.getChildFile ("OpenSans-Bold.ttf")),
                             loadFont (fontFolder.getChildFile ("OpenSans-Regular.ttf")) };

    const auto logo = renderLogo (fonts);
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (jpegQuality);
    juce::PNGImageFormat png;

    writeImage (renderFrontPanel (fonts, logo, false), jpeg, output.getChildFile ("wyv_panel_front_off.jpg"));
    writeImage (renderFrontPanel (fonts, logo, true), jpeg, output.getChildFile ("wyv_panel_front_on.jpg"));
    writeImage (renderBackPanel (fonts), jpeg, output.getChildFile ("wyv_panel_back.jpg"));
    writeImage (logo, png, output.getChildFile ("wyv_logo_rojo.png"));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (arguments);
    }
    catch (const ArtworkError& error)
    {
        std::cerr << "tavone-artwork: " << error.message << "\n";
        return 1;
    }
}
