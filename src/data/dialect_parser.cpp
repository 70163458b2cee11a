// The dialect's parser: recursive descent over the tokens of one statement into the tree of
// dialect_tree.h. It decides which double-quoted tokens are names (after FROM, JOIN, UPDATE,
// INTO, ALTER TABLE, in from-lists, around a ".") and which are string literals; it knows
// nothing of any engine.
#include <algorithm>

#include "data/dialect_tokens.h"
#include "data/dialect_tree.h"
#include "data/error.h"

namespace data::dialect {
namespace {

// Turns the text of one statement into a Statement tree by recursive descent. The constructor
// scans every token first, failing on an unclosed string or comment or an illegal character, and
// keeps all of them except blanks, ending with an End token. parseStatement then picks the
// statement form from its first keyword; the expression functions call each other from loosest to
// tightest binding, each consuming tokens through peek, next, accept and expect on the shared
// cursor at_. Every error is thrown as a DbError that quotes the offending token and its character
// position, and two depth counters refuse statements nested too deeply.
class Parser {
 public:
  // Each loop advances pos by the token's length; the End token is pushed before the loop breaks,
  // so tokens_ is never empty and peek can fall back on it.
  explicit Parser(std::string_view text) : text_(text) {
    for (std::size_t pos = 0;;) {
      Token t = scanToken(text, pos);
      if (t.kind == TokenKind::Unclosed) fail(t, "a string or comment is not closed");
      if (t.kind == TokenKind::Illegal) fail(t, "this is not part of the SQL dialect");
      if (t.kind != TokenKind::Blank) tokens_.push_back(t);
      if (t.kind == TokenKind::End) break;
      pos += t.len;
    }
  }

  // The first keyword chooses the form; a trailing ";" is allowed, but any token after it fails,
  // so "select 1; select 2" is refused at the second SELECT.
  Statement parseStatement() {
    Statement st;
    switch (keyword()) {
      case Keyword::Select:
        st.kind = StatementKind::Select;
        st.query = parseSelect();
        break;
      case Keyword::Update:
        parseUpdate(st);
        break;
      case Keyword::Insert:
        parseInsert(st);
        break;
      case Keyword::Delete:
        parseDelete(st);
        break;
      case Keyword::Alter:
        parseAlter(st);
        break;
      default:
        fail(peek(), "expected SELECT, UPDATE, INSERT, DELETE or ALTER TABLE");
    }
    accept(TokenKind::Semicolon);
    if (peek().kind != TokenKind::End) fail(peek(), "expected the end of the statement");
    return st;
  }

 private:
  // Quotes at most 40 characters of the token and counts characters from 1, so a bad token at the
  // start of the text reports character 1.
  [[noreturn]] void fail(const Token& t, std::string_view what) const {
    std::string near =
        t.kind == TokenKind::End
            ? std::string("the end")
            : "\"" + std::string(text_.substr(t.pos, std::min<std::size_t>(t.len, 40))) + "\"";
    throw DbError("Invalid SQL near " + near + " (character " + std::to_string(t.pos + 1) +
                  "): " + std::string(what));
  }

  // Looking past the last token is clamped to it, which is always End, so lookahead never reads
  // out of range.
  const Token& peek(std::size_t ahead = 0) const {
    std::size_t i = std::min(at_ + ahead, tokens_.size() - 1);
    return tokens_[i];
  }
  std::string_view textOf(const Token& t) const { return text_.substr(t.pos, t.len); }
  Keyword keyword(std::size_t ahead = 0) const {
    const Token& t = peek(ahead);
    return t.kind == TokenKind::Word ? keywordOf(textOf(t)) : Keyword::None;
  }
  // Never moves past End, so repeated calls at the end keep returning the End token.
  const Token& next() {
    const Token& t = tokens_[at_];
    if (t.kind != TokenKind::End) ++at_;
    return t;
  }
  bool accept(TokenKind kind) {
    if (peek().kind != kind) return false;
    next();
    return true;
  }
  bool accept(Keyword k) {
    if (keyword() != k) return false;
    next();
    return true;
  }
  void expect(TokenKind kind, std::string_view what) {
    if (!accept(kind)) fail(peek(), "expected " + std::string(what));
  }
  void expect(Keyword k, std::string_view what) {
    if (!accept(k)) fail(peek(), "expected " + std::string(what));
  }
  // A word that is not a reserved keyword, which is how names and bare aliases are told apart from
  // the words of the grammar.
  bool isName(std::size_t ahead = 0) const {
    return peek(ahead).kind == TokenKind::Word && keyword(ahead) == Keyword::None;
  }
  std::string name(std::string_view what) {
    if (!isName()) fail(peek(), "expected " + std::string(what));
    return std::string(textOf(next()));
  }
  // A column name after "." or in a column list: a bare word or a quoted name.
  std::string columnName() {
    if (peek().kind == TokenKind::DqString) return unquote(textOf(next()));
    return name("a column name");
  }

  // A table where the dialect names one: elev2, elev2.DB, "hold2win.DB".
  std::string tableName() {
    // A quoted table loses a ".db" suffix through stripDb; a bare name drops a following ". db"
    // pair of tokens, so Bog2.DB yields Bog2.
    if (peek().kind == TokenKind::DqString) return std::string(stripDb(unquote(textOf(next()))));
    std::string table = name("a table name");
    if (peek().kind == TokenKind::Dot && peek(1).kind == TokenKind::Word &&
        equalsIgnoringAsciiCase(textOf(peek(1)), "db")) {
      next();
      next();
    }
    return table;
  }

  // The guard counts this subquery level; DISTINCT or ALL may follow SELECT, and a UNION after the
  // last clause is refused outright rather than left to fail as trailing text.
  std::unique_ptr<Select> parseSelect() {
    Nesting guard(*this);
    expect(Keyword::Select, "SELECT");
    auto s = std::make_unique<Select>();
    if (accept(Keyword::Distinct))
      s->distinct = true;
    else
      accept(Keyword::All);
    do s->columns.push_back(parseResultColumn());
    while (accept(TokenKind::Comma));
    if (accept(Keyword::From)) parseFromList(*s);
    if (accept(Keyword::Where)) s->where = parseExpr();
    if (accept(Keyword::Group)) {
      expect(Keyword::By, "BY after GROUP");
      do s->groupBy.push_back(parseExpr());
      while (accept(TokenKind::Comma));
    }
    if (accept(Keyword::Having)) s->having = parseExpr();
    if (accept(Keyword::Order)) {
      expect(Keyword::By, "BY after ORDER");
      do {
        OrderTerm term;
        term.expr = parseExpr();
        if (accept(Keyword::Desc))
          term.descending = true;
        else
          accept(Keyword::Asc);
        s->orderBy.push_back(std::move(term));
      } while (accept(TokenKind::Comma));
    }
    if (keyword() == Keyword::Union) fail(peek(), "UNION is not supported");
    return s;
  }

  // A lone "*" is only recognised here; "t.*" comes through the expression path and
  // columnAfterDot. An alias follows AS, quoted or bare, or is any bare non-keyword word directly
  // after the expression.
  ResultColumn parseResultColumn() {
    ResultColumn col;
    if (accept(TokenKind::Star)) {
      col.expr = makeExpr(ExprKind::AllColumns);
      return col;
    }
    col.expr = parseExpr();
    if (accept(Keyword::As)) {
      col.alias = peek().kind == TokenKind::DqString ? unquote(textOf(next())) : name("an alias");
    } else if (isName()) {
      col.alias = std::string(textOf(next()));
    }
    return col;
  }

  // The first item is marked First and each comma adds a Comma item. For a plain JOIN the keyword
  // is left for the expect below; for INNER, LEFT, RIGHT, FULL and CROSS the prefix word is
  // consumed here first.
  void parseFromList(Select& s) {
    s.from.push_back(parseFromItem(JoinKind::First));
    for (;;) {
      JoinKind join;
      if (accept(TokenKind::Comma)) {
        s.from.push_back(parseFromItem(JoinKind::Comma));
        continue;
      }
      switch (keyword()) {
        case Keyword::Join:
          join = JoinKind::Inner;
          break;
        case Keyword::Inner:
          join = JoinKind::Inner;
          next();
          break;
        case Keyword::Left:
          join = JoinKind::Left;
          next();
          break;
        case Keyword::Right:
          join = JoinKind::Right;
          next();
          break;
        case Keyword::Full:
          join = JoinKind::Full;
          next();
          break;
        case Keyword::Cross:
          join = JoinKind::Cross;
          next();
          break;
        default:
          return;
      }
      // OUTER is optional and only accepted after LEFT, RIGHT or FULL.
      if (join == JoinKind::Left || join == JoinKind::Right || join == JoinKind::Full)
        accept(Keyword::Outer);
      expect(Keyword::Join, "JOIN");
      FromItem item = parseFromItem(join);
      // Every join except CROSS must have an ON condition, stored on the joined item.
      if (join != JoinKind::Cross) {
        expect(Keyword::On, "ON after the joined table");
        item.on = parseExpr();
      }
      s.from.push_back(std::move(item));
    }
  }

  // A "(" counts as a subquery only when SELECT follows it; unlike a result column, a table's
  // alias after AS must be a bare word.
  FromItem parseFromItem(JoinKind join) {
    FromItem item;
    item.join = join;
    if (peek().kind == TokenKind::LParen && keyword(1) == Keyword::Select) {
      next();
      item.query = parseSelect();
      expect(TokenKind::RParen, "\")\" after the subquery");
    } else {
      item.table = tableName();
    }
    if (accept(Keyword::As))
      item.alias = name("an alias");
    else if (isName())
      item.alias = std::string(textOf(next()));
    return item;
  }

  void parseUpdate(Statement& st) {
    // Skips UPDATE, which parseStatement already matched; columns and values are pushed in pairs,
    // so st.columns[i] is set to st.values[i].
    next();
    st.kind = StatementKind::Update;
    st.table = tableName();
    expect(Keyword::Set, "SET");
    do {
      st.columns.push_back(qualifiedColumnName());
      expect(TokenKind::Eq, "\"=\"");
      st.values.push_back(parseExpr());
    } while (accept(TokenKind::Comma));
    if (accept(Keyword::Where)) st.where = parseExpr();
  }

  void parseInsert(Statement& st) {
    // The column list is optional; INSERT ... SELECT keeps its query in st.query, otherwise one or
    // more parenthesised VALUES rows follow, with no check here that their widths match the column
    // list.
    next();
    st.kind = StatementKind::Insert;
    expect(Keyword::Into, "INTO");
    st.table = tableName();
    if (accept(TokenKind::LParen)) {
      do st.columns.push_back(qualifiedColumnName());
      while (accept(TokenKind::Comma));
      expect(TokenKind::RParen, "\")\"");
    }
    if (keyword() == Keyword::Select) {
      st.query = parseSelect();
      return;
    }
    expect(Keyword::Values, "VALUES or SELECT");
    do {
      expect(TokenKind::LParen, "\"(\"");
      std::vector<ExprPtr> row;
      do row.push_back(parseExpr());
      while (accept(TokenKind::Comma));
      expect(TokenKind::RParen, "\")\"");
      st.rows.push_back(std::move(row));
    } while (accept(TokenKind::Comma));
  }

  void parseDelete(Statement& st) {
    next();
    st.kind = StatementKind::Delete;
    expect(Keyword::From, "FROM");
    st.table = tableName();
    if (accept(Keyword::Where)) st.where = parseExpr();
  }

  // ALTER TABLE "t.db" ADD [COLUMN] ["t.db".]"c" type
  void parseAlter(Statement& st) {
    // Only the ADD COLUMN form exists, so the kind is always AlterAdd; COLUMN itself is optional.
    next();
    st.kind = StatementKind::AlterAdd;
    expect(Keyword::Table, "TABLE");
    st.table = tableName();
    expect(Keyword::Add, "ADD");
    accept(Keyword::Column);
    st.columns.push_back(qualifiedColumnName());
    st.type = typeName();
  }

  // A column that may carry its table in front (SET t.c = ..., ADD "t.db"."c"); the
  // table part is dropped, SQLite takes bare names there.
  std::string qualifiedColumnName() {
    // The table part is read and dropped: elev2.navn gives navn, and elev2.db.navn skips "db" and
    // its dot before reading navn; a quoted "t.db"."c" reads "t.db" as the first name and keeps c.
    std::string column = columnName();
    if (accept(TokenKind::Dot)) {
      if (peek().kind == TokenKind::Word && equalsIgnoringAsciiCase(textOf(peek()), "db") &&
          peek(1).kind == TokenKind::Dot) {
        next();
        next();
      }
      column = columnName();
    }
    return column;
  }

  // A type such as CHAR(10), INTEGER, DOUBLE PRECISION, NUMERIC(10, 2), in upper case.
  std::string typeName() {
    // Consecutive non-keyword words are joined with one space, then ASCII letters are raised to
    // upper case.
    std::string type;
    while (isName()) {
      if (!type.empty()) type += ' ';
      type += foldLetters(textOf(next()), false);
    }
    if (type.empty()) fail(peek(), "expected a type");
    for (char& c : type)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    // Numbers in the parentheses are rejoined with ", ", so numeric(10,2) becomes NUMERIC(10, 2);
    // anything but a number there fails.
    if (accept(TokenKind::LParen)) {
      type += '(';
      do {
        if (peek().kind != TokenKind::Number) fail(peek(), "expected a number");
        if (type.back() != '(') type += ", ";
        type += textOf(next());
      } while (accept(TokenKind::Comma));
      expect(TokenKind::RParen, "\")\"");
      type += ')';
    }
    return type;
  }

  // A statement deeper than SQLite's own limit (1000) could never run; refusing it early
  // also keeps the recursion of parsing and writing within bounds, whatever a page builds
  // from the words a user typed.
  static constexpr int kMaxDepth = 1000;

  // A node's depth is one more than its deepest child. A long a+b+c+... chain is built by a loop,
  // so the parser's own recursion stays shallow, yet the tree grows one level per operator and is
  // refused here once it passes 1000.
  void add(Expr& parent, ExprPtr child) {
    parent.depth = std::max(parent.depth, child->depth + 1);
    if (parent.depth > kMaxDepth) tooDeep();
    parent.args.push_back(std::move(child));
  }

  [[noreturn]] void tooDeep() const {
    throw DbError("Invalid SQL: the statement is too long or too deeply nested");
  }

  // Counts the parser's own recursion (parentheses, NOT, signs, subqueries).
  struct Nesting {
    // Allows 250 nested levels (kMaxDepth / 4); the destructor gives the level back on every exit,
    // including a thrown error.
    explicit Nesting(Parser& p) : parser(p) {
      if (++parser.nesting_ > kMaxDepth / 4) parser.tooDeep();
    }
    ~Nesting() { --parser.nesting_; }
    Parser& parser;
  };

  // Expressions, loosest first: OR, AND, NOT, comparisons, + - ||, * /, unary, primary.
  ExprPtr parseExpr() {
    // Every parenthesised expression, argument and list item comes through here, so each level of
    // nesting is counted once.
    Nesting guard(*this);
    return parseOr();
  }

  ExprPtr binary(std::string op, ExprPtr left, ExprPtr right) {
    auto e = makeExpr(ExprKind::Binary, std::move(op));
    add(*e, std::move(left));
    add(*e, std::move(right));
    return e;
  }

  // Loops build left-leaning trees: a OR b OR c becomes OR(OR(a, b), c).
  ExprPtr parseOr() {
    ExprPtr left = parseAnd();
    while (accept(Keyword::Or)) left = binary("OR", std::move(left), parseAnd());
    return left;
  }

  ExprPtr parseAnd() {
    ExprPtr left = parseNot();
    while (accept(Keyword::And)) left = binary("AND", std::move(left), parseNot());
    return left;
  }

  ExprPtr parseNot() {
    // NOT binds looser than comparisons, so NOT a = b negates the whole comparison; NOT NOT x
    // nests two Not nodes.
    if (!accept(Keyword::Not)) return parseComparison();
    Nesting guard(*this);
    auto e = makeExpr(ExprKind::Not);
    add(*e, parseNot());
    return e;
  }

  static const char* comparisonOperator(TokenKind kind) {
    switch (kind) {
      case TokenKind::Eq:
        return "=";
      case TokenKind::Ne:
        return "<>";  // also "!="
      case TokenKind::Lt:
        return "<";
      case TokenKind::Le:
        return "<=";
      case TokenKind::Gt:
        return ">";
      case TokenKind::Ge:
        return ">=";
      default:
        return nullptr;
    }
  }

  // The loop lets operators follow one another left to right; a = b = c becomes (a = b) = c.
  ExprPtr parseComparison() {
    ExprPtr left = parseAdditive();
    for (;;) {
      if (const char* op = comparisonOperator(peek().kind)) {
        next();
        left = binary(op, std::move(left), parseAdditive());
        continue;
      }
      if (accept(Keyword::Is)) {
        // IS [NOT] NULL becomes an IsNull node whose only child is the left operand, with negated
        // set for IS NOT.
        auto e = makeExpr(ExprKind::IsNull);
        e->negated = accept(Keyword::Not);
        expect(Keyword::Null, "NULL after IS");
        add(*e, std::move(left));
        left = std::move(e);
        continue;
      }
      // NOT is taken here only when LIKE, IN or BETWEEN follows; any other NOT after a value is
      // left alone and ends the expression.
      const bool negated =
          keyword() == Keyword::Not && (keyword(1) == Keyword::Like || keyword(1) == Keyword::In ||
                                        keyword(1) == Keyword::Between);
      if (negated) next();
      if (accept(Keyword::Like)) {
        // Children in order: the value, the pattern and, with ESCAPE, the escape text.
        auto e = makeExpr(ExprKind::Like);
        e->negated = negated;
        add(*e, std::move(left));
        add(*e, parseAdditive());
        if (accept(Keyword::Escape)) add(*e, parseAdditive());
        left = std::move(e);
      } else if (accept(Keyword::In)) {
        // The value is the first child; a subquery goes into query, otherwise the listed values
        // follow it as further children.
        auto e = makeExpr(ExprKind::In);
        e->negated = negated;
        add(*e, std::move(left));
        expect(TokenKind::LParen, "\"(\" after IN");
        if (keyword() == Keyword::Select) {
          e->query = parseSelect();
        } else {
          do add(*e, parseExpr());
          while (accept(TokenKind::Comma));
        }
        expect(TokenKind::RParen, "\")\" after the IN list");
        left = std::move(e);
      } else if (accept(Keyword::Between)) {
        auto e = makeExpr(ExprKind::Between);
        e->negated = negated;
        add(*e, std::move(left));
        // The bounds are parsed at the additive level so the AND between them is read as part of
        // BETWEEN and not as a logical AND.
        add(*e, parseAdditive());
        expect(Keyword::And, "AND in BETWEEN");
        add(*e, parseAdditive());
        left = std::move(e);
      } else {
        return left;
      }
    }
  }

  // "+", "-" and "||" share one level and are left-associative, so a || b + c becomes (a || b) +
  // c.
  ExprPtr parseAdditive() {
    ExprPtr left = parseMultiplicative();
    for (;;) {
      std::string op;
      if (accept(TokenKind::Plus))
        op = "+";
      else if (accept(TokenKind::Minus))
        op = "-";
      else if (accept(TokenKind::Concat))
        op = "||";
      else
        return left;
      left = binary(op, std::move(left), parseMultiplicative());
    }
  }

  ExprPtr parseMultiplicative() {
    ExprPtr left = parseUnary();
    for (;;) {
      std::string op;
      if (accept(TokenKind::Star))
        op = "*";
      else if (accept(TokenKind::Slash))
        op = "/";
      else
        return left;
      left = binary(op, std::move(left), parseUnary());
    }
  }

  // Signs nest through recursion, so - - x is two Unary nodes, each counted by the guard.
  ExprPtr parseUnary() {
    std::string op;
    if (accept(TokenKind::Minus))
      op = "-";
    else if (accept(TokenKind::Plus))
      op = "+";
    else
      return parseCollated();
    Nesting guard(*this);
    auto e = makeExpr(ExprKind::Unary, op);
    add(*e, parseUnary());
    return e;
  }

  // A value with COLLATE NOCASE after it: compared with ASCII letters in any case (the
  // only collation the dialect names), so that an index kept that way can find it.
  ExprPtr parseCollated() {
    // Only NOCASE is accepted; each further COLLATE wraps the previous node again.
    ExprPtr e = parsePrimary();
    while (accept(Keyword::Collate)) {
      const Token& name = peek();
      if (name.kind != TokenKind::Word || !equalsIgnoringAsciiCase(textOf(name), "nocase"))
        fail(name, "NOCASE after COLLATE");
      next();
      auto collated = makeExpr(ExprKind::Collate, "NOCASE");
      add(*collated, std::move(e));
      e = std::move(collated);
    }
    return e;
  }

  // After "q.": the column, "*", or — for q.db.column — the column after the ".db".
  ExprPtr columnAfterDot(std::string qualifier) {
    // For q.db.column the "db" and its dot are skipped, so elev2.db.elevnr gives qualifier elev2
    // and column elevnr; "q.*" becomes AllColumns with the qualifier.
    if (peek().kind == TokenKind::Word && equalsIgnoringAsciiCase(textOf(peek()), "db") &&
        peek(1).kind == TokenKind::Dot) {
      next();
      next();
    }
    ExprPtr e;
    if (accept(TokenKind::Star)) {
      e = makeExpr(ExprKind::AllColumns);
    } else {
      e = makeExpr(ExprKind::Column, columnName());
    }
    e->qualifier = std::move(qualifier);
    return e;
  }

  ExprPtr parsePrimary() {
    const Token& t = peek();
    switch (t.kind) {
      case TokenKind::Number:
        return makeExpr(ExprKind::Number, std::string(textOf(next())));
      case TokenKind::SqString:
        return makeExpr(ExprKind::String, unquote(textOf(next())));
      // A double-quoted token followed by "." is a table qualifier with ".db" stripped
      // ("elev2.db".x gives qualifier elev2); without a dot it is a string literal.
      case TokenKind::DqString: {
        std::string value = unquote(textOf(next()));
        if (!accept(TokenKind::Dot)) return makeExpr(ExprKind::String, std::move(value));
        return columnAfterDot(std::string(stripDb(value)));
      }
      case TokenKind::Param:
        // The leading ":" is dropped, so :kode is stored as the parameter name kode.
        return makeExpr(ExprKind::Param, std::string(textOf(next()).substr(1)));
      case TokenKind::LParen: {
        next();
        // A "(" followed by SELECT is a scalar subquery; any other group keeps a Paren node around
        // its expression.
        if (keyword() == Keyword::Select) {
          auto e = makeExpr(ExprKind::Subquery);
          e->query = parseSelect();
          expect(TokenKind::RParen, "\")\" after the subquery");
          return e;
        }
        auto e = makeExpr(ExprKind::Paren);
        add(*e, parseExpr());
        expect(TokenKind::RParen, "\")\"");
        return e;
      }
      case TokenKind::Word:
        break;
      default:
        fail(t, "expected a value, a column or \"(\"");
    }
    switch (keyword()) {
      case Keyword::None:
        break;
      case Keyword::Null:
        next();
        return makeExpr(ExprKind::Null);
      // True and False become the numbers 1 and 0; the CURRENT_ words become CurrentTime nodes
      // tagged date, time or datetime.
      case Keyword::True:
        next();
        return makeExpr(ExprKind::Number, "1");
      case Keyword::False:
        next();
        return makeExpr(ExprKind::Number, "0");
      case Keyword::CurrentDate:
        next();
        return makeExpr(ExprKind::CurrentTime, "date");
      case Keyword::CurrentTime:
        next();
        return makeExpr(ExprKind::CurrentTime, "time");
      case Keyword::CurrentTimestamp:
        next();
        return makeExpr(ExprKind::CurrentTime, "datetime");
      case Keyword::Cast:
        return parseCast();
      case Keyword::Exists: {
        next();
        expect(TokenKind::LParen, "\"(\" after EXISTS");
        auto e = makeExpr(ExprKind::Exists);
        e->query = parseSelect();
        expect(TokenKind::RParen, "\")\" after the subquery");
        return e;
      }
      // Any other reserved word cannot start a value.
      default:
        fail(t, "expected a value, a column or \"(\"");
    }
    // A plain word followed by "(" is a function call, followed by "." a qualifier, otherwise a
    // bare column.
    std::string word(textOf(next()));
    if (accept(TokenKind::LParen)) return parseCall(std::move(word));
    if (accept(TokenKind::Dot)) return columnAfterDot(std::move(word));
    return makeExpr(ExprKind::Column, std::move(word));
  }

  ExprPtr parseCall(std::string function) {
    // The function name is stored in folded form; f(*) sets star, as in count(*), and f() has no
    // arguments.
    auto e = makeExpr(ExprKind::Call, foldLetters(function, true));
    if (accept(TokenKind::Star)) {
      e->star = true;
    } else if (peek().kind != TokenKind::RParen) {
      if (accept(Keyword::Distinct))
        e->distinct = true;
      else
        accept(Keyword::All);
      do add(*e, parseExpr());
      while (accept(TokenKind::Comma));
    }
    expect(TokenKind::RParen, "\")\" after the arguments");
    return e;
  }

  ExprPtr parseCast() {
    next();
    expect(TokenKind::LParen, "\"(\" after CAST");
    auto e = makeExpr(ExprKind::Cast);
    add(*e, parseExpr());
    expect(Keyword::As, "AS in CAST");
    std::string type = typeName();
    // The length is taken only for a single number: char(10) gives type CHAR and length 10, since
    // substr(5, 8 - 4 - 2) yields "10"; NUMERIC(10, 2) gives type NUMERIC and no length.
    const std::size_t paren = type.find('(');
    if (paren != std::string::npos) {
      const std::string inside = type.substr(paren + 1, type.size() - paren - 2);
      if (inside.find(',') == std::string::npos) e->length = std::stoi(inside);
      type.resize(paren);
    }
    e->text = type;
    expect(TokenKind::RParen, "\")\" after the CAST type");
    return e;
  }

  // Tokens hold positions into this view, so the statement text must outlive the parser.
  std::string_view text_;
  std::vector<Token> tokens_;
  // Index of the next unconsumed token in tokens_.
  std::size_t at_ = 0;
  int nesting_ = 0;
};

}  // namespace

// A parser lives for one statement only; its tokens and cursor are not reused.
Statement parseStatement(std::string_view text) { return Parser(text).parseStatement(); }

}  // namespace data::dialect
