// The book overview: the stock of a group of titles that a teacher finds by free words
// or "field=value" words, with a cover picture per title. The cover pictures live at two
// outside services; a short HTTP(S) probe decides which of the two a title's picture
// address points to.
#pragma once
#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace frame {
class Request;
}

namespace lookup {

// The statements of the overview table, one line each: the stock columns, the shelf
// place and the loss count when asked for, the e-book flag (last, not shown), then the
// word conditions of the shared title search. The table shows the titles highest book
// number first and those without a number last: `numbered` gives the statement of the
// first, which sorts the titles found (a search finds a few of them: reading every title
// along the number's index would look each one up), else that of the others.
std::vector<std::string> bookOverviewSql(std::string_view searchText, std::string_view columnList, bool placering,
                                         bool svind, bool numbered);

// Where the cover pictures are looked for. Both hosts come from the web server's
// environment: WEBMUNO_COVER_HOST (the maker's cover service) and WEBMUNO_PORTAL_HOST
// (the book portal's image service). A host without a scheme gets "http://".
struct CoverHosts {
  std::string cover;   // empty: the covers are plain paths on the school's own server
  std::string portal;  // empty: the portal's pictures are plain paths as well
  static CoverHosts ofRequest(const frame::Request& request);
};

// "{host}/bogbilleder/{ean}.jpg" and "{host}/images/{ean}.jpg"; the EAN is percent-
// encoded outside letters, digits and "-._~", so the address is safe in any attribute.
std::string coverServiceUrl(std::string_view host, std::string_view ean);
std::string portalImageUrl(std::string_view host, std::string_view ean);

// Whether a picture address can be fetched (HTTP status 2xx after at most three
// redirects, http and https only). One page makes many probes, so the page never waits
// long: each probe has a short connect and transfer limit, all probes of a page share
// one time budget, a host that does not answer (no connection, timeout, TLS failure) is
// not asked again, and each address is probed once per page. Past the budget or after
// such a failure every further answer is "no".
class CoverProbe {
 public:
  explicit CoverProbe(std::chrono::milliseconds budget = std::chrono::milliseconds(4000));
  CoverProbe(const CoverProbe&) = delete;
  CoverProbe& operator=(const CoverProbe&) = delete;
  ~CoverProbe();

  bool fetchable(const std::string& url);
  size_t probesMade() const { return probes_; }

 private:
  std::chrono::steady_clock::time_point deadline_;
  std::map<std::string, bool> answers_;
  bool hostDown_ = false;
  size_t probes_ = 0;
  void* curl_ = nullptr;
};

// The cover address of one title: with no cover host, the cover path on the school's
// own server (nothing is fetched); otherwise the maker's cover address when the probe
// can fetch it, else the book portal's address.
std::string coverAddress(CoverProbe& probe, const CoverHosts& hosts, std::string_view ean);

}  // namespace lookup
