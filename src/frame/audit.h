// Who changed what, as the pages see it: the request names the teacher it acts for once
// the teacher's credential is verified, and every write of the request is then recorded
// in the depot's audit table in that teacher's name (the store does the recording, in the
// write's own transaction). Refused attempts and messages sent are recorded here too.
#pragma once
#include <string_view>

namespace frame {
class TWebModule1;
}

namespace audit {

// The teacher whose credential this request has verified (initials as stored), or
// "depot" for the depot's own fetch and removal. Every later write of the request is
// recorded in that name.
void setActor(frame::TWebModule1& m, std::string_view initials);

// Records a refused attempt: the initials the request gave (verified or not) and why it
// was refused, in one line. Written at once in a transaction of its own; while the page
// holds a transaction open, right after that transaction ends, committed or not. Never
// fails the page: a record that cannot be written is noted in log_web.txt.
void recordRefusal(frame::TWebModule1& m, std::string_view initials, std::string_view reason);

// Records a message sent on the school's behalf (an SMS to a class): what was sent and
// to whom, in the name of the request's teacher.
void recordSent(frame::TWebModule1& m, std::string_view what);

}  // namespace audit
