#pragma once

#include <juce_core/juce_core.h>

#include <iterator>

/** A text of 1 to 14 pieces drawn at random from `pieces`: what the bounded parsers' tests feed
    both their walk and JUCE's parser, to hold the two against each other. */
template <typename Pieces>
juce::String randomFragments (juce::Random& random, const Pieces& pieces)
{
    juce::String text;
    for (int k = random.nextInt (14) + 1; --k >= 0;)
        text << pieces[random.nextInt ((int) std::size (pieces))];
    return text;
}
