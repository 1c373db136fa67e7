// Who may do what on drawgrid's server, and the gate every request passes
// before its route.
//
// On the loopback address the map is its user's own: every request may read
// it, and the Host check keeps other sites' pages out (a page of another
// site, or a name of its own that it points at 127.0.0.1, names another
// host). On a network, or with a token file, a token gives the right: the
// players' map, the whole map, or editing. A browser brings it once in the
// page's address (?token=), is answered with a cookie and sent on to the
// address without it, so that the token stays out of the address bar, the
// history and any Referer; a program sends it in "Authorization: Bearer".
// A change of the map needs the editing token in that header, whatever the
// cookie says, and an Origin of the server's own when one is sent: a page of
// another site cannot add the header (the browser would have to ask first,
// and this server never says yes), so it cannot write.
#pragma once

#include <string>

#include "connections.h"

namespace vexmoor {

// Each right includes those before it.
enum class Right { none, players, read, edit };

struct Tokens {
    std::string edit, read, players;  // empty: no such token
};

// 192 bits from the kernel's random source, in hex; false with the reason.
bool NewToken(std::string* token, std::string* error);

// Tokens as a token file gives them: lines "edit TOKEN", "read TOKEN" and
// "players TOKEN" (blank lines and lines from '#' passed over); a token is
// 16 to 256 of A-Z a-z 0-9 . _ ~ -, each right at most once and no token
// twice. False with the reason, naming the line.
bool ReadTokens(const std::string& path, Tokens* tokens, std::string* error);

struct AccessRules {
    bool tokens = false;  // a request needs a token; else it has every right
    Tokens given;         // on loopback the editing token alone, which the page asks for
    std::string host;     // the Host header every request names
    std::string origin;   // the scheme and host of the server's own pages
    std::string cookie;   // the cookie's name, of this port: cookies do not tell ports apart
    bool tls = false;
};

// The right a request brings (its header's token, else its cookie's); none
// when it brings no token of this server. Tokens are compared in constant time.
Right RightOf(const AccessRules& rules, const Request& req);

// Whether the request sees only the scouted squares: it has the players'
// right alone, or it asks for the players' map (view=players).
bool ScoutedOnly(const AccessRules& rules, const Request& req);

// The gate: true when the request may go on to a route that needs `needed`;
// else false, with the answer to send in its place (a refusal, or, for a
// page's address with its token, the cookie and the way on to the address
// without it).
bool PassGate(const AccessRules& rules, const Request& req, Right needed, Answer* instead);

// The token the page puts in the header of its edits: the editing one when
// the request has that right, else empty.
std::string EditToken(const AccessRules& rules, const Request& req);

}  // namespace vexmoor
