#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

/** Unsets every proxy variable for the life of the object, so that libcurl talks to 127.0.0.1
    directly instead of sending test requests through a proxy off this machine. */
struct NoProxyEnvironment
{
    NoProxyEnvironment()
    {
        for (auto* name : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                            "ftp_proxy", "FTP_PROXY", "no_proxy", "NO_PROXY" })
            ::unsetenv (name);
    }
};

/** A plain HTTP/1.1 server on 127.0.0.1 with a port of the system's choice, answering each
    path as scripted and counting the requests. Every connection gets its own thread, so an
    endless or silent answer does not hold up the others. Unscripted paths answer 404. */
class ScriptedHttpServer : private juce::Thread
{
public:
    struct Reply
    {
        enum class Body
        {
            whole,    ///< the body, then the connection closes
            silent,   ///< reads the request and never answers
            endless,  ///< no length; repeats the body until the client goes
            dripping, ///< the declared length, one byte every dripIntervalMs
        };

        int status = 200;
        juce::StringPairArray headers;
        std::string body;
        Body kind = Body::whole;
        /** Content-Length sent; -1 sends the body's size. Larger than the body closes early. */
        juce::int64 declaredLength = -1;
        int dripIntervalMs = 100;

        /** A dripping body of `bytes` copies of `fill`, one every intervalMs. */
        static Reply drip (size_t bytes, int intervalMs, char fill = ' ')
        {
            Reply r;
            r.kind = Body::dripping;
            r.body = std::string (bytes, fill);
            r.dripIntervalMs = intervalMs;
            return r;
        }
    };

    ScriptedHttpServer() : juce::Thread ("ScriptedHttpServer")
    {
        std::signal (SIGPIPE, SIG_IGN); // a client that hangs up must not end the test process
        listening = listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~ScriptedHttpServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
        // Connection threads take the lock to count, so they are stopped outside it.
        juce::OwnedArray<Connection> ending;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ending.swapWith (connections);
        }
        for (auto* c : ending)
            c->signalThreadShouldExit();
        ending.clear(); // each waits for its thread
    }

    bool isListening() const { return listening; }
    int port() const { return listener.getBoundPort(); }
    juce::String url (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (port()) + path; }

    void script (const juce::String& path, Reply reply)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        replies[path] = std::move (reply);
    }

    int requestCount() const { return totalRequests.load(); }
    int requestCount (const juce::String& path) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto it = counts.find (path);
        return it == counts.end() ? 0 : it->second;
    }

    /** A port on 127.0.0.1 with nothing listening: bound by the system, then closed. */
    static int closedPort()
    {
        juce::StreamingSocket s;
        s.createListener (0, "127.0.0.1");
        const auto p = s.getBoundPort();
        s.close();
        return p;
    }

private:
    struct Connection : juce::Thread
    {
        Connection (ScriptedHttpServer& o, juce::StreamingSocket* s) : juce::Thread ("ScriptedHttpConnection"), owner (o), socket (s) {}
        ~Connection() override { stopThread (5000); }

        void run() override { owner.serve (*this, *socket); }

        ScriptedHttpServer& owner;
        std::unique_ptr<juce::StreamingSocket> socket;
    };

    void run() override
    {
        while (! threadShouldExit())
        {
            if (listener.waitUntilReady (true, 50) != 1)
                continue;
            std::unique_ptr<juce::StreamingSocket> socket (listener.waitForNextConnection());
            if (socket == nullptr || threadShouldExit())
                continue;
            auto connection = std::make_unique<Connection> (*this, socket.release());
            connection->startThread();
            const std::lock_guard<std::mutex> lock (mutex);
            connections.add (connection.release());
        }
    }

    static bool writeAll (Connection& c, juce::StreamingSocket& s, const std::string& data)
    {
        size_t done = 0;
        while (done < data.size() && ! c.threadShouldExit())
        {
            if (s.waitUntilReady (false, 50) != 1)
                continue;
            const auto n = s.write (data.data() + done, (int) (data.size() - done));
            if (n <= 0)
                return false;
            done += (size_t) n;
        }
        return done == data.size();
    }

    void serve (Connection& c, juce::StreamingSocket& s)
    {
        std::string request;
        char buffer[4096];
        while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 65536)
        {
            if (c.threadShouldExit())
                return;
            if (s.waitUntilReady (true, 50) != 1)
                continue;
            const auto n = s.read (buffer, (int) sizeof (buffer), false);
            if (n <= 0)
                return;
            request.append (buffer, (size_t) n);
        }

        const auto requestLine = juce::StringArray::fromTokens (juce::String (request.substr (0, request.find ("\r\n"))), " ", {});
        const auto path = requestLine[1];

        Reply reply;
        reply.status = 404;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ++counts[path];
            if (const auto it = replies.find (path); it != replies.end())
                reply = it->second;
        }
        ++totalRequests;

        if (reply.kind == Reply::Body::silent)
        {
            while (! c.threadShouldExit() && s.isConnected())
                juce::Thread::sleep (20);
            return;
        }

        // JUCE's libcurl reader takes the first header line for the status line and drops it,
        // so a fixed line goes first and the scripted ones reach the client.
        std::string head = "HTTP/1.1 " + std::to_string (reply.status) + " Scripted\r\nServer: ScriptedHttpServer\r\n";
        for (const auto& key : reply.headers.getAllKeys())
            head += (key + ": " + reply.headers[key] + "\r\n").toStdString();
        if (reply.kind != Reply::Body::endless)
        {
            const auto length = reply.declaredLength >= 0 ? reply.declaredLength : (juce::int64) reply.body.size();
            head += "Content-Length: " + std::to_string (length) + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        if (! writeAll (c, s, head))
            return;

        switch (reply.kind)
        {
            case Reply::Body::whole:
                writeAll (c, s, reply.body);
                break;
            case Reply::Body::endless:
            {
                const auto chunk = reply.body.empty() ? std::string (4096, 'x') : reply.body;
                while (! c.threadShouldExit() && writeAll (c, s, chunk)) {}
                break;
            }
            case Reply::Body::dripping:
                for (char ch : reply.body)
                {
                    if (c.threadShouldExit() || ! writeAll (c, s, std::string (1, ch)))
                        break;
                    c.wait (reply.dripIntervalMs);
                }
                break;
            case Reply::Body::silent:
                break;
        }
        s.close();
    }

    juce::StreamingSocket listener;
    bool listening = false;
    mutable std::mutex mutex;
    std::map<juce::String, Reply> replies;
    std::map<juce::String, int> counts;
    std::atomic<int> totalRequests { 0 };
    juce::OwnedArray<Connection> connections;
};
