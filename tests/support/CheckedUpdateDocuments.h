/*
 * Builds, for each given download address, an update document offering version 2.0.0 with the
 * given notes under a "Linux" section. It serves that document from the scripted local server at
 * its own path and starts one checker on it. All checkers report to one listener that counts
 * finished checks. The constructor then pumps messages until that count reaches the number of
 * addresses, or the 20000 limit passes.
 */
#pragma once

#include "framework/online/PluginLatestVersionChecker.h"
#include "support/MessagePump.h"
#include "support/ScriptedHttpServer.h"

#include <memory>
#include <vector>

/** Checkers that have each read a newer version with one of the given download addresses from
    a local server, checked side by side (each hands its result over a second later). */
struct CheckedUpdateDocuments
{
    using Checker = cmn::PluginLatestVersionChecker;

    NoProxyEnvironment noProxy;
    ScriptedHttpServer server;
    std::vector<std::unique_ptr<Checker>> checkers;

    explicit CheckedUpdateDocuments (const juce::StringArray& urls, const juce::String& notes = "First line\nSecond line")
    {
        /* /probe gets a default reply, and every checker is given it as its only probe address. */
        server.script ("/probe", {});
        /* One listener is shared by all checkers and lives only within the constructor. */
        struct Count : Checker::Listener
        {
            void latestVersionCheckFinished (Checker*) override { ++finished; }
            int finished = 0;
        } count;
        for (int i = 0; i < urls.size(); ++i)
        {
            auto section = std::make_unique<juce::DynamicObject>();
            section->setProperty ("version", "2.0.0");
            section->setProperty ("notes", notes);
            section->setProperty ("url", urls[i]);
            auto document = std::make_unique<juce::DynamicObject>();
            document->setProperty ("Linux", section.release());
            ScriptedHttpServer::Reply reply;
            reply.body = juce::JSON::toString (juce::var (document.release())).toStdString();
            /* For example, the third address (i = 2) is served at /doc2.json, so each checker
               reads a different document. */
            const auto path = "/doc" + juce::String (i) + ".json";
            server.script (path, reply);
            const Checker::Addresses addresses { server.url (path), { server.url ("/probe") } };
            checkers.push_back (std::make_unique<Checker> ([addresses] { return addresses; }));
            checkers.back()->checkForLatestVersion (&count);
        }
        /* The wait ends early only when the count equals the number of addresses. */
        pumpMessagesUntil ([&] { return count.finished == urls.size(); }, 20000);
    }
};
