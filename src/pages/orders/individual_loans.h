// The individual loan page (/Udenkelt, /ludus_Udenkelt): the small rules that need no
// database, kept here so they can be tested alone.
#pragma once
#include <string>
#include <string_view>

namespace orders {

// The end date ("dd-mm-yyyy") stored for a chosen loan period, counted from the day
// given as year, month (1-12) and day. "Ubegrænset udlån" and any text that is not one of
// the choices give "". "N dage" adds N days; "Rest af skoleår" is the coming 1 June:
// of the year up to 1 June itself, of the next year from 2 June on.
// ("7 dage", 2026, 12, 28) -> "04-01-2027"; ("Rest af skoleår", 2026, 7, 1) -> "01-06-2027".
std::string loanEndDate(std::string_view choice, int year, int month, int day);

// The options of the loan-period select; the choice equal to the posted one is selected.
std::string loanPeriodOptions(std::string_view posted);

// The receipt a teacher prints for one loan, as the argument text of printdiv('...'):
// fixed markup with the teacher, book number, title and student name inserted. The
// inserted values are shown as text in the receipt window and cannot end the script
// string or the onclick attribute.
std::string loanReceipt(std::string_view today, std::string_view teacher, std::string_view book, std::string_view title,
                        std::string_view student);

}  // namespace orders
