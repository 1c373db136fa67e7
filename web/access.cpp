/*
 * Makes and reads tokens, works out the right a request's token gives, and turns away requests
 * that may not go on. PassGate tests the host first, then a token in a page's address, then the
 * request's right, and for an edit also the method, the header's token and the origin; the first
 * test that fails decides the answer. RightOf is shared by PassGate, ScoutedOnly and EditToken, so
 * they agree on what a request may do. Nothing is remembered between calls: the outcome rests on
 * the AccessRules and the request alone.
 */
#include "access.h"

#include <strings.h>
#include <sys/random.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "fileio.h"

namespace vexmoor {

namespace {

constexpr size_t TOKEN_BYTES = 24;
constexpr size_t TOKEN_MIN = 16, TOKEN_MAX = 256;
constexpr size_t TOKEN_FILE_MAX = 4096;
constexpr char BEARER[] = "Bearer ";
constexpr char TOKEN_PARAM[] = "token";

// Whether `given` is `secret`, in a time that depends on neither's bytes
// (only on their lengths); an empty secret is no one's.
bool SameSecret(std::string_view given, const std::string& secret) {
    unsigned diff = given.size() == secret.size() && !secret.empty() ? 0 : 1;
    // The loop runs over the whole secret and only ever adds bits to diff, with zeros in place of
    // missing bytes. For "abc" against "abd" the last bytes 0x63 and 0x64 leave diff at 7, so the
    // answer is false.
    for (size_t k = 0; k < secret.size(); k++)
        diff |= unsigned(uint8_t(k < given.size() ? given[k] : 0) ^ uint8_t(secret[k]));
    return diff == 0;
}

// The right of a token: every token is compared, so the time does not say which matched.
Right RightOfToken(const Tokens& t, std::string_view token) {
    const bool edit = SameSecret(token, t.edit), read = SameSecret(token, t.read),
               players = SameSecret(token, t.players);
    return edit ? Right::edit : read ? Right::read : players ? Right::players : Right::none;
}

// No space, ';' or '=' gets through, so a token of this shape can stand in a Set-Cookie line and
// be cut out again by CookieToken unchanged. The cast is needed because isalnum is undefined for
// negative values.
bool TokenShape(const std::string& token) {
    if (token.size() < TOKEN_MIN || token.size() > TOKEN_MAX) return false;
    for (char c : token)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view("._~-").find(c) == std::string_view::npos)
            return false;
    return true;
}

// The token of an "Authorization: Bearer" header; false when there is none.
bool BearerToken(const Request& req, std::string_view* token) {
    const std::string* auth = HeaderValue(req, "Authorization");
    if (!auth) return false;
    *token = std::string_view(*auth);
    // The scheme's name matches in any case. A header of another scheme gives an empty token but
    // still returns true, so RightOf does not turn to the cookie and the request has no right.
    if (token->size() >= std::strlen(BEARER) && strncasecmp(token->data(), BEARER, std::strlen(BEARER)) == 0)
        token->remove_prefix(std::strlen(BEARER));
    else *token = {};
    return true;
}

// The value of the cookie `name`, empty when the request has none.
std::string_view CookieToken(const Request& req, const std::string& name) {
    for (const auto& [key, value] : req.headers) {
        if (strcasecmp(key.c_str(), "Cookie") != 0) continue;
        std::string_view rest(value);
        while (!rest.empty()) {
            size_t end = rest.find(';');
            std::string_view pair = rest.substr(0, end);
            // Without the npos case, end + 1 would wrap to 0 and the loop would read the last pair
            // for ever.
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
            // The size test keeps pair[name.size()] inside the pair, and the '=' test keeps longer
            // names out: for the name "sid", "sid2=x" is passed over and "sid=x" gives "x".
            if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
                return pair.substr(name.size() + 1);
        }
    }
    return {};
}

// The paths where PassGate takes a token from the address; elsewhere a token parameter gives no
// right.
bool IsPage(const std::string& path) { return path == "/" || path == "/players"; }

Answer Refusal(int status, const std::string& text) {
    Answer a = TextAnswer(status, text);
    if (status == 401) a.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"vexmoor\"");
    return a;
}

// A page's address with its token: the token becomes the cookie, and the
// browser goes on to the address without it.
Answer TokenToCookie(const AccessRules& rules, const Request& req, const std::string& token) {
    Answer a;
    // A 303 has the browser fetch Location with a GET. Location is the path without its query,
    // which is what drops the token, and the next request then passes the gate by its cookie.
    a.status = 303;
    a.headers = {
        {"Location", req.path},
        {"Set-Cookie", rules.cookie + "=" + token + "; Path=/; HttpOnly; SameSite=Lax" + (rules.tls ? "; Secure" : "")},
        {"Cache-Control", "no-store"}};
    return a;
}

}  // namespace

bool NewToken(std::string* token, std::string* error) {
    uint8_t bytes[TOKEN_BYTES];
    size_t got = 0;
    // getrandom may be interrupted or give fewer bytes than asked, so the loop goes on from `got`
    // until the buffer is full.
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = std::string("Can't draw a token from the kernel's random source: ") + std::strerror(errno);
            return false;
        }
        got += size_t(n);
    }
    static const char HEX[] = "0123456789abcdef";
    token->clear();
    // Two digits a byte, high half first: 0xa7 becomes "a7". The 24 bytes make 48 characters,
    // which TokenShape accepts.
    for (uint8_t b : bytes) {
        token->push_back(HEX[b >> 4]);
        token->push_back(HEX[b & 15]);
    }
    return true;
}

bool ReadTokens(const std::string& path, Tokens* tokens, std::string* error) {
    std::string text;
    if (!ReadSmallFile(path, TOKEN_FILE_MAX, &text, error)) return false;
    *tokens = Tokens{};
    std::istringstream in(text);
    std::string line;
    // Blank and comment lines are counted too, so that the number in an error is the line's place
    // in the file.
    for (int number = 1; std::getline(in, line); number++) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string right, token, more;
        // A line without a word ends the test before right[0] is looked at.
        if (!(words >> right) || right[0] == '#') continue;
        std::string* slot = right == "edit"      ? &tokens->edit
                            : right == "read"    ? &tokens->read
                            : right == "players" ? &tokens->players
                                                 : nullptr;
        // The order of these tests matters: slot is null for an unknown right, and the later ones
        // read through it. A third word on the line is an error, not a remark.
        std::string problem;
        if (!slot) problem = "a line is edit, read or players and a token";
        else if (!(words >> token) || (words >> more) || !TokenShape(token))
            problem = "a token is 16 to 256 letters, digits, '.', '_', '~' or '-'";
        else if (!slot->empty()) problem = "a second " + right + " token";
        else if (token == tokens->edit || token == tokens->read || token == tokens->players)
            problem = "the token of another right";
        // Tokens of earlier lines are already stored by now, so the caller may use *tokens only
        // after a true result.
        if (!problem.empty()) {
            *error = "'" + path + "' line " + std::to_string(number) + ": " + problem;
            return false;
        }
        *slot = token;
    }
    if (tokens->edit.empty() && tokens->read.empty() && tokens->players.empty()) {
        *error = "'" + path + "' gives no token";
        return false;
    }
    return true;
}

Right RightOf(const AccessRules& rules, const Request& req) {
    if (!rules.tokens) return Right::edit;
    std::string_view token;
    // The header comes before the cookie: a wrong token in the header is not made good by a valid
    // cookie.
    if (!BearerToken(req, &token)) token = CookieToken(req, rules.cookie);
    return RightOfToken(rules.given, token);
}

bool ScoutedOnly(const AccessRules& rules, const Request& req) {
    // The parameter can only narrow what is seen, so a request with a higher right may ask for the
    // players' map too.
    return RightOf(rules, req) == Right::players || ParamValue(req, "view") == "players";
}

bool PassGate(const AccessRules& rules, const Request& req, Right needed, Answer* instead) {
    // A request with two Host headers has no one host (a proxy may have
    // read the other one): it is malformed.
    if (req.hosts.size() > 1) {
        *instead = TextAnswer(400, "One Host header, please");
        return false;
    }
    // Another site's page in the user's browser reaches this server under
    // its own host name; only requests for this address are answered.
    if (req.hosts.empty() || req.hosts[0] != rules.host) {
        *instead = TextAnswer(403, "Use " + rules.origin + "/");
        return false;
    }
    const bool reading = req.method == "GET" || req.method == "HEAD";
    // A token in a page's address is settled here, before any cookie is read: a wrong one is
    // refused even when the browser holds a valid cookie.
    if (rules.tokens && reading && IsPage(req.path) && HasParam(req, TOKEN_PARAM)) {
        const std::string token = ParamValue(req, TOKEN_PARAM);
        *instead = RightOfToken(rules.given, token) == Right::none
                       ? Refusal(401, "This address's token is not one of this map's")
                       : TokenToCookie(rules, req, token);
        return false;
    }
    const Right right = RightOf(rules, req);
    if (right == Right::none) {
        *instead = Refusal(401, "This map opens at the address drawgrid printed, with its token");
        return false;
    }
    // The right found above is not enough for an edit. Even when rules.tokens is false and RightOf
    // gives every request the edit right, the header must carry the editing token.
    if (needed == Right::edit) {
        std::string_view token;
        const std::string* origin = HeaderValue(req, "Origin");
        if (req.method != "POST") {
            *instead = TextAnswer(405, "A change of the map is a POST");
            instead->headers.emplace_back("Allow", "POST");
        } else if (!BearerToken(req, &token) || !SameSecret(token, rules.given.edit))
            *instead = TextAnswer(403, "A change of the map carries the editing token in its Authorization header");
        else if (origin && *origin != rules.origin)
            *instead = TextAnswer(403, "A change of the map comes from a page of " + rules.origin);
        else return true;
        return false;
    }
    // Right's values rise from none to edit, so read (2) passes where players (1) is needed.
    if (right < needed) {
        *instead = TextAnswer(403, right == Right::players ? "This address shows the players' map only"
                                                           : "This address may not change the map");
        return false;
    }
    return true;
}

std::string EditToken(const AccessRules& rules, const Request& req) {
    return RightOf(rules, req) == Right::edit ? rules.given.edit : "";
}

}  // namespace vexmoor
