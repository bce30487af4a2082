/*
 * Builds a SELECT statement from a list of conditions and a list of sort fields. The lists are
 * kept sorted by a collator that ignores letter case. Each condition is built from a field, a
 * comparison and a value, with LIKE values wrapped in "%" first. remove() rebuilds the same text
 * from its arguments to find the entry, so it must be given the same arguments that add() was
 * given. The last add() is kept as a single step that undo() takes back.
 */
#include "catalogue/SqlBuilder.h"

#include "catalogue/CatalogueSchema.h"

namespace tarnwick {

namespace {

const QString kLike = QStringLiteral("LIKE");

// The field of that exact name holds whole numbers (the same word in other case does not
// name it here, so it keeps the text comparisons).
bool isNumeric(const QString& field)
{
    // Linear search with exact, case-sensitive name comparison; an unknown field counts as text.
    for (int i = 0; i < catalogue::FieldCount; ++i) {
        if (catalogue::fieldName(catalogue::Field(i)) == field)
            return catalogue::holdsWholeNumbers(catalogue::Field(i));
    }
    return false;
}

} // namespace

const QStringList& SqlBuilder::fields()
{
    // Built once on first call, then every call returns the same sorted list.
    static const QStringList list = [] {
        QStringList names = catalogue::fieldNames();
        names.sort(Qt::CaseInsensitive);
        return names;
    }();
    return list;
}

QStringList SqlBuilder::comparisonsFor(const QString& field)
{
    if (isNumeric(field))
        return {QStringLiteral("<"), QStringLiteral("<="), QStringLiteral("<>"),
                QStringLiteral("="), QStringLiteral(">"),  QStringLiteral(">=")};
    return {QStringLiteral("<>"), QStringLiteral("="), kLike};
}

// For "ab": Contains gives "%ab%", StartsWith "ab%", EndsWith "%ab"; a value outside the enum
// comes back unchanged.
QString SqlBuilder::decorated(const QString& value, Match match)
{
    switch (match) {
    case Match::Contains: return u'%' + value + u'%';
    case Match::StartsWith: return value + u'%';
    case Match::EndsWith: return u'%' + value;
    }
    return value;
}

QString SqlBuilder::condition(const QString& field, const QString& comparison, const QString& value)
{
    if (isNumeric(field))
        return u'(' + field + u' ' + comparison + QStringLiteral("  ") + value + u')';
    // For field Artist, "=" and abc this gives (upper(Artist) = upper("abc")), so text comparisons
    // ignore letter case.
    return QStringLiteral("(upper(") + field + QStringLiteral(") ") + comparison + QStringLiteral(" upper(\"") + value +
           QStringLiteral("\"))");
}

SqlBuilder::SqlBuilder()
{
    // Makes entries that differ only in letter case compare equal, which is what keeps "abc" and
    // "ABC" from both entering a list.
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

void SqlBuilder::insertSorted(QStringList& list, const QString& text) const
{
    auto at = list.begin();
    // Stops at the first entry not less than text, which keeps the list in ascending order.
    while (at != list.end() && m_collator.compare(*at, text) < 0)
        ++at;
    if (at != list.end() && m_collator.compare(*at, text) == 0)
        return; // an equal entry is there already
    list.insert(at, text);
}

bool SqlBuilder::removeEqual(QStringList& list, const QString& text) const
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Removes at most one entry, the first one the collator counts as equal.
        if (m_collator.compare(list.at(i), text) == 0) {
            list.removeAt(i);
            return true;
        }
    }
    return false;
}

QString SqlBuilder::prepared(const QString& comparison, const QString& value, Match match) const
{
    // Only the exact word "LIKE" gets the match mode's "%".
    return comparison == kLike ? decorated(value, match) : value;
}

void SqlBuilder::add(const QString& field, const QString& comparison, const QString& value, Match match,
                     const QString& orderField)
{
    // Cleared first, so an add with an empty value or an empty order field leaves nothing of that
    // kind for undo() to remove.
    m_lastCondition.clear();
    m_lastOrderField.clear();
    if (!value.isEmpty()) {
        m_lastCondition = condition(field, comparison, prepared(comparison, value, match));
        insertSorted(m_conditions, m_lastCondition);
    }
    if (!orderField.isEmpty()) {
        m_lastOrderField = orderField;
        insertSorted(m_order, orderField);
    }
}

void SqlBuilder::remove(const QString& field, const QString& comparison, const QString& value, Match match,
                        const QString& orderField)
{
    if (!value.isEmpty())
        removeEqual(m_conditions, condition(field, comparison, prepared(comparison, value, match)));
    if (!orderField.isEmpty())
        removeEqual(m_order, orderField);
}

void SqlBuilder::undo()
{
    // The step is not cleared, so a second undo() finds nothing to remove unless an equal entry
    // was added again in between.
    if (!m_lastCondition.isEmpty())
        removeEqual(m_conditions, m_lastCondition);
    if (!m_lastOrderField.isEmpty())
        removeEqual(m_order, m_lastOrderField);
}

void SqlBuilder::clear()
{
    m_conditions.clear();
    m_order.clear();
}

QString SqlBuilder::statement(const QString& database) const
{
    if (m_conditions.isEmpty() && m_order.isEmpty())
        return {};
    QString sql = QStringLiteral("SELECT * FROM \"") + database + u'"';
    if (!m_conditions.isEmpty())
        sql += QStringLiteral(" WHERE (") + m_conditions.join(QStringLiteral(" AND ")) + u')';
    if (!m_order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + m_order.join(u',');
    return sql;
}

} // namespace tarnwick
