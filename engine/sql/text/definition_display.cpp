// Text forms of the definition statements: DEFINE and REMOVE of every kind, and INFO. They read
// back as the same definition; INFO and the export show stored definitions through them.
#include <unicode/unistr.h>

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/sql/ast/statements/define.h"
#include "engine/sql/ast/statements/info.h"
#include "engine/sql/ast/statements/remove.h"
#include "engine/sql/text/display.h"
#include "engine/sql/text/definition_text.h"
#include "engine/sql/text/display_writers.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql::display_detail {
namespace {

// What a secret reads as in a redacted text: still a quoted text, so the label keeps its shape.
constexpr std::string_view kRedactedSecret = "'[REDACTED]'";

// Writes nothing when there is no comment. The keyword brings its own leading space, so callers
// must not write a separator first, or the text would hold two.
FmtResult def_comment(const std::optional<Strand>& comment, Formatter& f) {
  if (!comment) return {};
  TEXT_TRY(f.write(" COMMENT "));
  return write_strand(comment->value, f);
}

// The single place where redaction changes a definition's text. The token's code and the user's
// hash both pass through here; a new secret field must do so too, since a plain write ignores
// f.redact.
FmtResult def_secret(std::string_view secret, Formatter& f) {
  if (f.redact) return f.write(kRedactedSecret);
  return write_quoted(secret, f);
}

// A role in identifier form, upper-cased over the whole of Unicode.
FmtResult def_role_upper(const Ident& role, Formatter& f) {
  // Any escaping is decided on the role as stored, and the result is then upper-cased as a whole.
  // The mapping works on the full string because the length can change: ß becomes SS. toUTF8String
  // appends, so out has to start empty.
  std::string out;
  icu::UnicodeString::fromUTF8(ident_text(role.value).text()).toUpper().toUTF8String(out);
  return f.write(out);
}

// Used by the definitions that carry one Permission: functions, params and models. Tables and
// fields hold a set of permissions and call permissions_display inside their own clause_break,
// without this keyword.
FmtResult def_permission_clause(const Permission& p, Formatter& f) {
  return clause_break(f, [&]() -> FmtResult {
    TEXT_TRY(f.write("PERMISSIONS "));
    return permission_display(p, f);
  });
}

// One overload for each kind of definition, picked by the record's type. The visit in write_define
// needs a match for every alternative, so a new kind of definition does not compile until its
// overload exists.
FmtResult write_define_record(const DefineNamespaceStatement& d, Formatter& f) {
  TEXT_TRY(f.write("DEFINE NAMESPACE "));
  TEXT_TRY(write_ident(d.name.value, f));
  return def_comment(d.comment, f);
}

FmtResult write_define_record(const DefineDatabaseStatement& d, Formatter& f) {
  TEXT_TRY(f.write("DEFINE DATABASE "));
  TEXT_TRY(write_ident(d.name.value, f));
  TEXT_TRY(def_comment(d.comment, f));
  // The changefeed follows the comment here. write_changefeed gets no leading space from its
  // caller's other clauses, so the space is written only when there is a changefeed.
  if (d.changefeed) {
    TEXT_TRY(f.write(" "));
    TEXT_TRY(write_changefeed(*d.changefeed, f));
  }
  return {};
}

FmtResult write_define_record(const DefineFunctionStatement& d, Formatter& f) {
  TEXT_TRY(f.write("DEFINE FUNCTION fn::"));
  // The name goes out as stored, without write_ident, and REMOVE FUNCTION below does the same. The
  // two must stay alike, so that both statements spell a function the same way.
  TEXT_TRY(f.write(d.name.value));
  TEXT_TRY(f.write("("));
  TEXT_TRY(write_joined(f, d.args, ", ", [](Formatter& g, const std::pair<Ident, Kind>& a) -> FmtResult {
    // Each argument is a pair of name and kind. The $ is not part of the stored name and is put in
    // front here, so an argument named a starts as $a followed by a colon and its kind.
    TEXT_TRY(g.write("$"));
    TEXT_TRY(write_ident(a.first.value, g));
    TEXT_TRY(g.write(": "));
    return write_kind(a.second, g);
  }));
  TEXT_TRY(f.write(") "));
  TEXT_TRY(write_block(d.block, f));
  TEXT_TRY(def_comment(d.comment, f));
  return def_permission_clause(d.permissions, f);
}

FmtResult write_define_record(const DefineAnalyzerStatement& d, Formatter& f) {
  TEXT_TRY(f.write("DEFINE ANALYZER "));
  TEXT_TRY(write_ident(d.name.value, f));
  // Tokenizers and filters are independent optionals: an absent one drops its keyword along with
  // its list. Both lists are joined by a bare comma, unlike function arguments and roles, which
  // get a comma and a space.
  if (d.tokenizers) {
    TEXT_TRY(f.write(" TOKENIZERS "));
    TEXT_TRY(write_joined(f, *d.tokenizers, ",", [](Formatter& g, Tokenizer t) { return write_tokenizer(t, g); }));
  }
  if (d.filters) {
    TEXT_TRY(f.write(" FILTERS "));
    TEXT_TRY(write_joined(f, *d.filters, ",", [](Formatter& g, const Filter& x) { return write_filter(x, g); }));
  }
  return def_comment(d.comment, f);
}

FmtResult write_define_record(const DefineTokenStatement& d, Formatter& f) {
  TEXT_TRY(f.write("DEFINE TOKEN "));
  TEXT_TRY(write_ident(d.name.value, f));
  TEXT_TRY(f.write(" ON "));
  TEXT_TRY(write_base(d.base, f));
  TEXT_TRY(f.write(" TYPE "));
  TEXT_TRY(write_algorithm(d.kind, f));
  TEXT_TRY(f.write(" VALUE "));
  // Goes through def_secret, so a redacted token still shows its name, base, algorithm and
  // comment, with the placeholder after VALUE.
  TEXT_TRY(def_secret(d.code, f));
  return def_comment(d.comment, f);
}

// The scope's signing key is never written: a new one is drawn when the text is read back.
FmtResult write_define_record(const DefineScopeStatement& d, Formatter& f) {
  TEXT_TRY(f.write("DEFINE SCOPE "));
  TEXT_TRY(write_ident(d.name.value, f));
  // The three clauses are tested separately, so a scope with a signin and no signup writes SIGNIN
  // directly after the name or the session.
  if (d.session) {
    TEXT_TRY(f.write(" SESSION "));
    TEXT_TRY(write_duration(*d.session, f));
  }
  if (d.signup) {
    TEXT_TRY(f.write(" SIGNUP "));
    TEXT_TRY(write_value(*d.signup, f));
  }
  if (d.signin) {
    TEXT_TRY(f.write(" SIGNIN "));
    TEXT_TRY(write_value(*d.signin, f));
  }
  return def_comment(d.comment, f);
}

FmtResult write_define_record(const DefineParamStatement& d, Formatter& f) {
  TEXT_TRY(f.write("DEFINE PARAM $"));
  TEXT_TRY(write_ident(d.name.value, f));
  TEXT_TRY(f.write(" VALUE "));
  {
    // The value was computed when the parameter was defined: a stored value, written as one.
    const ReadBackValues read_back;
    // read_back lives for this one write. The braces end it before the comment and the permissions
    // are written, so the way stored values are spelled does not extend to a permission's
    // condition.
    TEXT_TRY(write_value(d.value, f));
  }
  TEXT_TRY(def_comment(d.comment, f));
  return def_permission_clause(d.permissions, f);
}

FmtResult write_define_record(const DefineTableStatement& d, Formatter& f) {
  TEXT_TRY(f.write("DEFINE TABLE "));
  TEXT_TRY(write_ident(d.name.value, f));
  if (d.drop) TEXT_TRY(f.write(" DROP"));
  // One of the two words is written in either case, so the text never relies on a default when it
  // is read back. A dropped, schemafull table t starts DEFINE TABLE t DROP SCHEMAFULL.
  TEXT_TRY(f.write(d.full ? " SCHEMAFULL" : " SCHEMALESS"));
  TEXT_TRY(def_comment(d.comment, f));
  if (d.view) {
    TEXT_TRY(f.write(" "));
    TEXT_TRY(write_view(*d.view, f));
  }
  if (d.changefeed) {
    TEXT_TRY(f.write(" "));
    TEXT_TRY(write_changefeed(*d.changefeed, f));
  }
  // Permissions come last and are handed over without a test, so what an unrestricted table shows
  // is decided in permissions_display.
  return clause_break(f, [&] { return permissions_display(d.permissions, f); });
}

FmtResult write_define_record(const DefineEventStatement& d, Formatter& f) {
  TEXT_TRY(f.write("DEFINE EVENT "));
  TEXT_TRY(write_ident(d.name.value, f));
  TEXT_TRY(f.write(" ON "));
  TEXT_TRY(write_ident(d.what.value, f));
  TEXT_TRY(f.write(" WHEN "));
  TEXT_TRY(write_value(d.when, f));
  TEXT_TRY(f.write(" THEN "));
  // then holds a list of values, so an event with several actions writes them all after a single
  // THEN.
  TEXT_TRY(write_values(d.then.values, f));
  return def_comment(d.comment, f);
}

FmtResult write_define_record(const DefineFieldStatement& d, Formatter& f) {
  TEXT_TRY(f.write("DEFINE FIELD "));
  // A field is named by a path, not by a plain identifier, which is why write_idiom is used for
  // the name and write_ident for the table.
  TEXT_TRY(write_idiom(d.name, f));
  TEXT_TRY(f.write(" ON "));
  TEXT_TRY(write_ident(d.what.value, f));
  if (d.flex) TEXT_TRY(f.write(" FLEXIBLE"));
  if (d.kind) {
    TEXT_TRY(f.write(" TYPE "));
    TEXT_TRY(write_kind(*d.kind, f));
  }
  // Writes one optional clause, or nothing when the value is absent. word must carry a space on
  // both sides, since no other separator is written. With just assert_ set, the three calls below
  // add a single ASSERT clause.
  auto clause = [&](std::string_view word, const std::optional<Value>& v) -> FmtResult {
    if (!v) return {};
    TEXT_TRY(f.write(word));
    return write_value(*v, f);
  };
  TEXT_TRY(clause(" DEFAULT ", d.default_));
  TEXT_TRY(clause(" VALUE ", d.value));
  TEXT_TRY(clause(" ASSERT ", d.assert_));
  TEXT_TRY(def_comment(d.comment, f));
  return clause_break(f, [&] { return permissions_display(d.permissions, f); });
}

FmtResult write_define_record(const DefineIndexStatement& d, Formatter& f) {
  TEXT_TRY(f.write("DEFINE INDEX "));
  TEXT_TRY(write_ident(d.name.value, f));
  TEXT_TRY(f.write(" ON "));
  TEXT_TRY(write_ident(d.what.value, f));
  TEXT_TRY(f.write(" FIELDS "));
  TEXT_TRY(write_idioms(d.cols.idioms, f));
  // The plain Idx kind has no words of its own in the text: the statement goes from its fields
  // straight to the comment. Testing here also keeps the separating space from being written
  // without a kind behind it.
  if (!std::holds_alternative<Index::Idx>(d.index)) {
    TEXT_TRY(f.write(" "));
    TEXT_TRY(write_index_kind(d.index, f));
  }
  return def_comment(d.comment, f);
}

FmtResult write_define_record(const DefineUserStatement& d, Formatter& f) {
  TEXT_TRY(f.write("DEFINE USER "));
  TEXT_TRY(write_ident(d.name.value, f));
  TEXT_TRY(f.write(" ON "));
  TEXT_TRY(write_base(d.base, f));
  // The text carries the stored hash under PASSHASH, not a password, and def_secret replaces it in
  // a redacted text. The user's code, which the debug writer also knows as a secret, is not
  // written in either case.
  TEXT_TRY(f.write(" PASSHASH "));
  TEXT_TRY(def_secret(d.hash, f));
  TEXT_TRY(f.write(" ROLES "));
  // Roles are shown in upper case however they were stored, so owner reads OWNER.
  TEXT_TRY(write_joined(f, d.roles, ", ", [](Formatter& g, const Ident& r) { return def_role_upper(r, g); }));
  return def_comment(d.comment, f);
}

FmtResult write_define_record(const DefineModelStatement& d, Formatter& f) {
  TEXT_TRY(f.write("DEFINE MODEL ml::"));
  TEXT_TRY(write_ident(d.name.value, f));
  TEXT_TRY(f.write("<"));
  // The version stands between angle brackets exactly as stored: a model m with version 1.0.0
  // gives ml::m<1.0.0>.
  TEXT_TRY(f.write(d.version));
  TEXT_TRY(f.write(">"));
  TEXT_TRY(def_comment(d.comment, f));
  return def_permission_clause(d.permissions, f);
}

// head must end with its own space, as nothing is written between it and the name. For items that
// belong to a table, here events and indexes.
FmtResult def_named_on(std::string_view head, const Ident& name, const Ident& table, Formatter& f) {
  TEXT_TRY(f.write(head));
  TEXT_TRY(write_ident(name.value, f));
  TEXT_TRY(f.write(" ON "));
  return write_ident(table.value, f);
}

// The same shape for items that belong to a base instead of a table: tokens and users.
FmtResult def_named_base(std::string_view head, const Ident& name, const Base& base, Formatter& f) {
  TEXT_TRY(f.write(head));
  TEXT_TRY(write_ident(name.value, f));
  TEXT_TRY(f.write(" ON "));
  return write_base(base, f);
}

// Also serves names with a sigil, because head is written as given: REMOVE PARAM $ followed by p
// reads REMOVE PARAM $p. The INFO forms use it as well.
FmtResult def_named(std::string_view head, const Ident& name, Formatter& f) {
  TEXT_TRY(f.write(head));
  return write_ident(name.value, f);
}

FmtResult write_remove_record(const RemoveStatement& r, Formatter& f) {
  // The cast presents the statement to std::visit as the variant it derives from. if constexpr
  // compiles just the branch for the current type, so a branch may use fields such as base or
  // version that other records lack.
  return std::visit(
      [&](const auto& x) -> FmtResult {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, RemoveNamespaceStatement>) {
          return def_named("REMOVE NAMESPACE ", x.name, f);
        } else if constexpr (std::is_same_v<T, RemoveDatabaseStatement>) {
          return def_named("REMOVE DATABASE ", x.name, f);
        } else if constexpr (std::is_same_v<T, RemoveFunctionStatement>) {
          TEXT_TRY(f.write("REMOVE FUNCTION fn::"));
          return f.write(x.name.value);
        } else if constexpr (std::is_same_v<T, RemoveAnalyzerStatement>) {
          return def_named("REMOVE ANALYZER ", x.name, f);
        } else if constexpr (std::is_same_v<T, RemoveTokenStatement>) {
          return def_named_base("REMOVE TOKEN ", x.name, x.base, f);
        } else if constexpr (std::is_same_v<T, RemoveScopeStatement>) {
          return def_named("REMOVE SCOPE ", x.name, f);
        } else if constexpr (std::is_same_v<T, RemoveParamStatement>) {
          return def_named("REMOVE PARAM $", x.name, f);
        } else if constexpr (std::is_same_v<T, RemoveTableStatement>) {
          return def_named("REMOVE TABLE ", x.name, f);
        } else if constexpr (std::is_same_v<T, RemoveEventStatement>) {
          return def_named_on("REMOVE EVENT ", x.name, x.what, f);
        } else if constexpr (std::is_same_v<T, RemoveFieldStatement>) {
          // Written out by hand because the name is a path, while def_named_on takes an Ident.
          TEXT_TRY(f.write("REMOVE FIELD "));
          TEXT_TRY(write_idiom(x.name, f));
          TEXT_TRY(f.write(" ON "));
          return write_ident(x.what.value, f);
        } else if constexpr (std::is_same_v<T, RemoveIndexStatement>) {
          return def_named_on("REMOVE INDEX ", x.name, x.what, f);
        } else if constexpr (std::is_same_v<T, RemoveUserStatement>) {
          return def_named_base("REMOVE USER ", x.name, x.base, f);
        } else {
          // This branch serves RemoveModelStatement without testing for it. A new alternative in
          // the variant needs its own branch above: with a name and a version of the same types it
          // would compile here and be written as a model.
          TEXT_TRY(f.write("REMOVE MODEL ml::"));
          TEXT_TRY(f.write(x.name.value));
          TEXT_TRY(f.write("<"));
          TEXT_TRY(f.write(x.version));
          return f.write(">");
        }
      },
      static_cast<const RemoveStatementVariant&>(r));
}

}  // namespace

// Writes whichever definition the statement holds. For a DefineStatement argument this overload
// wins over the template below, as a non-template is preferred when both match equally well.
FmtResult write_define(const DefineStatement& d, Formatter& f) {
  return std::visit([&](const auto& x) { return write_define_record(x, f); },
                    static_cast<const DefineStatementVariant&>(d));
}

// Takes a single record that is not wrapped in a DefineStatement, which lets
// definition_redacted_text pass its record on without building a statement.
template <class D>
FmtResult write_define(const D& d, Formatter& f) {
  return write_define_record(d, f);
}

FmtResult write_remove(const RemoveStatement& r, Formatter& f) { return write_remove_record(r, f); }

FmtResult write_info(const InfoStatement& i, Formatter& f) {
  if (std::holds_alternative<InfoStatement::Root>(i)) return f.write("INFO FOR ROOT");
  if (std::holds_alternative<InfoStatement::Ns>(i)) return f.write("INFO FOR NAMESPACE");
  if (std::holds_alternative<InfoStatement::Db>(i)) return f.write("INFO FOR DATABASE");
  if (const auto* sc = std::get_if<InfoStatement::Sc>(&i)) return def_named("INFO FOR SCOPE ", sc->name, f);
  if (const auto* tb = std::get_if<InfoStatement::Tb>(&i)) return def_named("INFO FOR TABLE ", tb->name, f);
  // The five other forms have returned by now. std::get throws if the variant holds anything else,
  // so a new INFO form must be handled before this line.
  const auto& user = std::get<InfoStatement::User>(i);
  TEXT_TRY(def_named("INFO FOR USER ", user.name, f));
  // Without a base the text ends after the user's name, with no ON.
  if (!user.base) return {};
  TEXT_TRY(f.write(" ON "));
  return write_base(*user.base, f);
}

}  // namespace tolvane::sql::display_detail

namespace tolvane::sql {

// DEFINE is written inside top_level, which supplies the formatter g for the clauses that use
// clause_break. REMOVE and INFO call no clause_break in their writers and are written directly.
FmtResult define_statement_display(const DefineStatement& d, Formatter& f) {
  return display_detail::top_level(f, [&](Formatter& g) { return display_detail::write_define(d, g); });
}
// Renders one definition with the formatter's redact flag set, the last of the four, so def_secret
// writes its placeholder. sink writes into out, which must therefore be declared first and outlive
// it. On failure the error is returned and the partly written text is dropped.
template <class D>
std::expected<std::string, FmtError> definition_redacted_text(const D& definition) {
  std::string out;
  StringSink sink(out);
  Formatter f{sink, false, false, true};
  auto written = display_detail::top_level(
      f, [&](Formatter& g) { return display_detail::write_define(definition, g); });
  if (!written) return std::unexpected(written.error());
  return out;
}

// The template's body is visible in this file alone, so each record type that callers elsewhere
// pass needs an instantiation here. A type missing from this list compiles at the call but fails
// to link.
template std::expected<std::string, FmtError> definition_redacted_text(const DefineNamespaceStatement&);
template std::expected<std::string, FmtError> definition_redacted_text(const DefineDatabaseStatement&);
template std::expected<std::string, FmtError> definition_redacted_text(const DefineFunctionStatement&);
template std::expected<std::string, FmtError> definition_redacted_text(const DefineAnalyzerStatement&);
template std::expected<std::string, FmtError> definition_redacted_text(const DefineTokenStatement&);
template std::expected<std::string, FmtError> definition_redacted_text(const DefineScopeStatement&);
template std::expected<std::string, FmtError> definition_redacted_text(const DefineParamStatement&);
template std::expected<std::string, FmtError> definition_redacted_text(const DefineTableStatement&);
template std::expected<std::string, FmtError> definition_redacted_text(const DefineEventStatement&);
template std::expected<std::string, FmtError> definition_redacted_text(const DefineFieldStatement&);
template std::expected<std::string, FmtError> definition_redacted_text(const DefineIndexStatement&);
template std::expected<std::string, FmtError> definition_redacted_text(const DefineUserStatement&);
template std::expected<std::string, FmtError> definition_redacted_text(const DefineModelStatement&);

FmtResult remove_statement_display(const RemoveStatement& r, Formatter& f) {
  return display_detail::write_remove(r, f);
}
FmtResult info_statement_display(const InfoStatement& i, Formatter& f) { return display_detail::write_info(i, f); }

namespace {

// Renders every item into a string of its own and returns them in the order of items. Sink and
// formatter are created anew for each item, so neither refers to a text that has been moved into
// out.
template <class T, class W>
std::vector<std::string> texts_of(const std::vector<T>& items, W&& writer) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const T& item : items) {
    std::string text;
    StringSink sink(text);
    Formatter f{sink};
    (void)writer(item, f);  // a string never refuses
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace

// Uses the same writer as DEFINE ANALYZER, so a tokenizer is spelled alike in this list and in the
// statement's text.
std::vector<std::string> tokenizer_texts(const std::vector<Tokenizer>& tokenizers) {
  return texts_of(tokenizers, [](Tokenizer t, Formatter& f) { return display_detail::write_tokenizer(t, f); });
}
std::vector<std::string> filter_texts(const std::vector<Filter>& filters) {
  return texts_of(filters, [](const Filter& x, Formatter& f) { return display_detail::write_filter(x, f); });
}
// Shares def_role_upper with DEFINE USER, so these names match the ones after ROLES, any escaping
// included.
std::vector<std::string> role_names_upper(const std::vector<Ident>& roles) {
  return texts_of(roles, [](const Ident& r, Formatter& f) { return display_detail::def_role_upper(r, f); });
}

}  // namespace tolvane::sql
