#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** Opens web pages in the user's browser with xdg-open.

    The address is handed to xdg-open as its one argument through an argument vector, never
    through a shell: JUCE's own launchers run "/bin/sh -c" with the address in double quotes, so
    a server-supplied address could run commands. The child is reaped in the background.
    Message thread or any other; never the audio thread.
*/
class UrlLauncher
{
public:
    enum class Result
    {
        started,
        invalidAddress, ///< not a safe web address; nothing was started
        cannotStart,    ///< no xdg-open on PATH, or it could not be started
    };

    static constexpr int maxAddressLength = 2048;

    /** True for an absolute https address with a host, made only of the characters RFC 3986
        allows minus the single quote, with every "%" followed by two hex digits, and at most
        maxAddressLength long. Blanks, quotes, backslash, backtick and control characters fail. */
    static bool isSafeWebAddress (const juce::String& address);

    /** Opens the address when isSafeWebAddress accepts it. */
    static Result openWebPage (const juce::String& address);

    /** What a message box tells the user when a page did not open; empty for `started`. */
    static juce::String describeFailure (Result result);

    static constexpr const char* invalidAddressText = "This page cannot be opened: its address is not valid.";
    static constexpr const char* cannotStartText =
        "The page could not be opened: \"xdg-open\" could not be started. Please make sure that xdg-utils is installed.";

    /** Starts xdg-open with exactly this one argument, unchecked. */
    static bool startOpener (const juce::String& argument);

    /** The first executable file of this name in the absolute folders of a PATH value; a
        non-existent file when there is none. Read at each launch, so PATH decides. */
    static juce::File findOnPath (const juce::String& name, const juce::String& pathValue);

private:
    UrlLauncher() = delete;
};
} // namespace cmn
