// Compiled into the standalone application only: JUCE's application entry makes our own app in
// place of JUCE's stock standalone window.
#include "framework/standalone/StndlPluginApp.h"

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new cmn::StndlPluginApp();
}
