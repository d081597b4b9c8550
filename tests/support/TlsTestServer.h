#pragma once

#include "support/TempFolder.h"

#include <juce_core/juce_core.h>

/** python3's http.server behind TLS on 127.0.0.1 with a throwaway self-signed certificate made
    by openssl: an HTTPS server no client should trust. Counts the requests that got past the
    handshake. */
class TlsTestServer
{
public:
    ~TlsTestServer()
    {
        if (server.isRunning())
            server.kill();
        // Reaped here, so that no ended child outlives the test.
        server.waitForProcessToFinish (5000);
    }

    /** Makes the certificate and starts the server; false with failure() set when either fails. */
    bool start()
    {
        const auto cert = temp / "cert.pem", key = temp / "key.pem";
        juce::ChildProcess openssl;
        if (! openssl.start (juce::StringArray { "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                                 "-subj", "/CN=127.0.0.1", "-keyout", key.getFullPathName(), "-out",
                                                 cert.getFullPathName() },
                             0)
            || ! openssl.waitForProcessToFinish (30000) || ! cert.existsAsFile())
            return fail ("openssl could not make a certificate");

        const juce::File systemPython ("/usr/bin/python3");
        const auto python = systemPython.existsAsFile() ? systemPython.getFullPathName() : juce::String ("python3");
        const auto script = juce::File (KG_SOURCE_DIR).getChildFile ("tests/support/tls_test_server.py");
        if (! server.start (juce::StringArray { python, script.getFullPathName(), temp.folder.getFullPathName(),
                                                cert.getFullPathName(), key.getFullPathName() },
                            0))
            return fail ("python3 could not start");

        const auto portFile = temp / "port";
        for (int i = 0; i < 300 && ! portFile.existsAsFile() && server.isRunning(); ++i)
            juce::Thread::sleep (20);
        boundPort = portFile.loadFileAsString().getIntValue();
        return boundPort > 0 || fail ("the server did not start listening");
    }

    juce::String url (const juce::String& path) const { return "https://127.0.0.1:" + juce::String (boundPort) + path; }

    int requestCount() const
    {
        juce::StringArray lines;
        lines.addLines ((temp / "requests").loadFileAsString());
        lines.removeEmptyStrings();
        return lines.size();
    }

    const juce::String& failure() const { return problem; }

private:
    bool fail (const juce::String& why)
    {
        problem = why;
        return false;
    }

    TempFolder temp;
    juce::ChildProcess server;
    int boundPort = 0;
    juce::String problem;
};
