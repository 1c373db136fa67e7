// Debian's chromium, headless, driven through chromedriver's WebDriver
// interface (JSON over HTTP on 127.0.0.1), for the page's tests.
#pragma once

#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "fixture.h"

namespace vexmoor {

inline constexpr const char* CHROMIUM = "/usr/bin/chromium";
inline constexpr const char* CHROMEDRIVER = "/usr/bin/chromedriver";

// chromedriver on a free port of its own choosing, stopped at the end.
struct Driver {
    pid_t pid = -1;
    int out = -1;
    int port = 0;
    std::string said;  // what it printed, for a failure's message
    Driver() {
        // A start that fails (it has been seen to end at once, rarely) is tried again.
        for (int attempt = 0; attempt < 3 && port == 0; attempt++) {
            Stop();
            Start();
        }
    }
    void Start() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            alarm(240);
            execl(CHROMEDRIVER, "chromedriver", "--port=0", nullptr);
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
        const std::string mark = "successfully on port ";
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (said.find(mark) == std::string::npos || said.find('.', said.find(mark)) == std::string::npos) {
            pollfd p{out, POLLIN, 0};
            if (std::chrono::steady_clock::now() > until) return;
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[512];
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return;
            said.append(buf, size_t(n));
        }
        port = std::atoi(said.c_str() + said.find(mark) + mark.size());
    }
    void Stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status;
        for (int k = 0; k < 250 && waitpid(pid, &status, WNOHANG) == 0; k++)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        close(out);
        pid = -1;
    }
    ~Driver() { Stop(); }
};

// The text of the first "key": "..." in a JSON reply (escapes kept, but
// for \/ and \n, which the page's texts and base64 have).
inline std::string JsonText(const std::string& json, const std::string& key) {
    size_t at = json.find("\"" + key + "\":\"");
    if (at == std::string::npos) return "";
    std::string out;
    for (size_t k = at + key.size() + 4; k < json.size() && json[k] != '"'; k++) {
        if (json[k] == '\\' && k + 1 < json.size()) {
            k++;
            out += json[k] == 'n' ? '\n' : json[k];
        } else {
            out += json[k];
        }
    }
    return out;
}

inline std::string Base64Decode(const std::string& in) {
    std::string out;
    int bits = 0, value = 0;
    for (char c : in) {
        // clang-format off
        int d = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52
              : c == '+' ? 62 : c == '/' ? 63 : -1;
        // clang-format on
        if (d < 0) continue;
        value = value << 6 | d;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((value >> bits) & 0xFF);
        }
    }
    return out;
}

struct Session {
    httplib::Client c;
    std::string id;
    explicit Session(int port) : c("127.0.0.1", port) {
        c.set_read_timeout(60);
        std::string args =
            "\"--headless\",\"--disable-gpu\",\"--disable-background-networking\","
            "\"--disable-component-update\",\"--disable-sync\",\"--no-first-run\","
            "\"--window-size=800,600\",\"--force-device-scale-factor=1\",\"--hide-scrollbars\"";
        if (geteuid() == 0) args += ",\"--no-sandbox\"";  // chromium will not start as root without it
        std::string caps = std::string("{\"capabilities\":{\"alwaysMatch\":{\"browserName\":\"chrome\",") +
                           "\"goog:chromeOptions\":{\"binary\":\"" + CHROMIUM + "\",\"args\":[" + args + "]}}}}";
        auto r = c.Post("/session", caps, "application/json");
        if (r) id = JsonText(r->body, "sessionId");
    }
    ~Session() {
        if (!id.empty()) c.Delete("/session/" + id);
    }
    std::string Post(const std::string& path, const std::string& body) {
        auto r = c.Post("/session/" + id + path, body, "application/json");
        return r ? r->body : "";
    }
    // Runs a script in the page; its result as JSON text.
    std::string Run(const std::string& script) {
        std::string j = Post("/execute/sync", "{\"script\":\"" + script + "\",\"args\":[]}");
        size_t at = j.find("\"value\":");
        return at == std::string::npos ? "" : j.substr(at + 8, j.rfind('}') - at - 8);
    }
    // A script's result that is a string.
    std::string Text(const std::string& script) { return JsonText("{\"v\":" + Run(script) + "}", "v"); }
    void Open(const std::string& url) { Post("/url", "{\"url\":\"" + url + "\"}"); }
    // The page's own width and height (the window's, less what it frames).
    void Viewport(int width, int height) {
        int dw = 0, dh = 0;
        std::sscanf(Run("return [outerWidth - innerWidth, outerHeight - innerHeight];").c_str(), "[%d,%d]", &dw, &dh);
        Post("/window/rect",
             "{\"width\":" + std::to_string(width + dw) + ",\"height\":" + std::to_string(height + dh) + "}");
    }
    // Polls a script until it returns `want`, at most `seconds`.
    bool WaitFor(const std::string& script, const std::string& want, int seconds = 30) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (Run(script) == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    Picture Screenshot() {
        auto r = c.Get("/session/" + id + "/screenshot");
        return DecodePng(Base64Decode(r ? JsonText(r->body, "value") : ""));
    }
    void Click(int x, int y) {
        std::string at = "\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y);
        Post("/actions",
             "{\"actions\":[{\"type\":\"pointer\",\"id\":\"mouse\",\"parameters\":{\"pointerType\":\"mouse\"},"
             "\"actions\":[{\"type\":\"pointerMove\",\"duration\":0," +
                 at +
                 ",\"origin\":\"viewport\"},"
                 "{\"type\":\"pointerDown\",\"button\":0},{\"type\":\"pointerUp\",\"button\":0}]}]}");
    }
    // A drag with Shift held from one point of the viewport to another.
    void ShiftDrag(std::pair<int, int> from, std::pair<int, int> to) {
        auto at = [](std::pair<int, int> p) {
            return "\"x\":" + std::to_string(p.first) + ",\"y\":" + std::to_string(p.second);
        };
        const std::string pause = "{\"type\":\"pause\",\"duration\":0}";
        Post("/actions",
             "{\"actions\":[{\"type\":\"key\",\"id\":\"keys\",\"actions\":[{\"type\":\"keyDown\","
             "\"value\":\"\\uE008\"}," +
                 pause + "," + pause + "," + pause + "," + pause +
                 ",{\"type\":\"keyUp\",\"value\":\"\\uE008\"}]},"
                 "{\"type\":\"pointer\",\"id\":\"mouse\",\"parameters\":{\"pointerType\":\"mouse\"},"
                 "\"actions\":[" +
                 pause + ",{\"type\":\"pointerMove\",\"duration\":0," + at(from) +
                 ",\"origin\":\"viewport\"},{\"type\":\"pointerDown\",\"button\":0},"
                 "{\"type\":\"pointerMove\",\"duration\":200," +
                 at(to) + ",\"origin\":\"viewport\"},{\"type\":\"pointerUp\",\"button\":0}," + pause + "]}]}");
    }
    // A click on the element that `css` selects, as the user's.
    void ClickOn(const std::string& css) {
        std::string found = Post("/element", "{\"using\":\"css selector\",\"value\":\"" + css + "\"}");
        Post("/element/" + JsonText(found, "element-6066-11e4-a52e-4f735466cecf") + "/click", "{}");
    }
    void Type(const std::string& css, const std::string& text) {
        std::string found = Post("/element", "{\"using\":\"css selector\",\"value\":\"" + css + "\"}");
        std::string element = JsonText(found, "element-6066-11e4-a52e-4f735466cecf");
        Post("/element/" + element + "/value", "{\"text\":\"" + text + "\"}");
    }
};

inline bool Near(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

// Where square (x, y)'s centre is in the window, plus (dx, dy).
inline std::pair<int, int> PointOf(Session& web, int x, int y, int dx = 0, int dy = 0) {
    std::string p = web.Run("var p = vexmoor.map.latLngToContainerPoint(vexmoor.centreOf(" + std::to_string(x) + "," +
                            std::to_string(y) +
                            ")); var r = document.getElementById('map')"
                            ".getBoundingClientRect(); return [Math.round(p.x + r.left), Math.round(p.y + r.top)];");
    int px = 0, py = 0;
    std::sscanf(p.c_str(), "[%d,%d]", &px, &py);
    return {px + dx, py + dy};
}

// Whether the window's pixel at (x, y) comes to show `want` within `seconds`.
inline bool ShowsColour(Session& web, std::pair<int, int> at, Rgb want, int seconds) {
    Picture shot;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
         std::chrono::steady_clock::now() < until;) {
        shot = web.Screenshot();
        if (shot.width > at.first && shot.height > at.second && Near(shot.At(at.first, at.second), want)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "at " << at.first << "," << at.second << ": "
                  << (shot.width > at.first && shot.height > at.second ? shot.At(at.first, at.second) : Rgb{});
    return false;
}

// The text of an element of the page.
inline std::string TextOf(Session& web, const std::string& id) {
    return web.Text("return document.getElementById('" + id + "').textContent;");
}

// Every tile of the view is in, none still loading.
inline const char* TILES_IN =
    "var t = document.querySelectorAll('img.leaflet-tile');"
    "var n = document.querySelectorAll('img.leaflet-tile-loaded').length;"
    "return window.vexmoor !== undefined && n > 0 && n === t.length;";

}  // namespace vexmoor
