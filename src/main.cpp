// web_muno.cgi: the web server starts it once per request.
#include <cstdio>

#include "frame/actions.h"

int main() { return frame::runCgi(stdin, stdout); }
