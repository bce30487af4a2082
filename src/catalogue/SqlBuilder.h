#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>

namespace tarnwick {

// A statement composed one condition at a time, without a window: the conditions and
// the fields to sort on, each list kept in ascending order by a locale-aware comparison
// that ignores letter case, without duplicates; one step of undo; and the statement text
// built from the lists.
class SqlBuilder {
public:
    // How a LIKE value is matched: contains it, starts with it, ends with it.
    enum class Match { Contains = 0, StartsWith = 1, EndsWith = 2 };

    // The catalogue's fields (catalogue::fieldNames), in the order the lists show them:
    // by name, without regard to case.
    static const QStringList& fields();
    // The comparisons for a field, as the sorted comparison box shows them: for exactly
    // the name of a field of whole numbers ("Filesize") the six numeric ones, for any
    // other text "<>", "=" and "LIKE".
    static QStringList comparisonsFor(const QString& field);
    // The value as the match mode puts it under LIKE: "%" around, after or before it.
    static QString decorated(const QString& value, Match match);
    // The condition for a field, a comparison and a value (already decorated): text
    // fields through upper() on both sides with the value in double quotes, a field of
    // whole numbers (Filesize) with the value bare. The value goes in exactly as typed.
    static QString condition(const QString& field, const QString& comparison, const QString& value);

    SqlBuilder();

    // Add: the condition (when the value is not empty; under LIKE decorated by match)
    // and the order field (when not empty) go into their lists and become the step
    // that undo takes back, also when a list held them already.
    void add(const QString& field, const QString& comparison, const QString& value, Match match,
             const QString& orderField);
    // Delete: the matching condition and order field leave their lists; the undo step
    // stays as it was.
    void remove(const QString& field, const QString& comparison, const QString& value, Match match,
                const QString& orderField);
    // Undo, one step deep: the last added condition and order field leave their lists.
    void undo();
    void clear();

    const QStringList& conditions() const { return m_conditions; }
    const QStringList& orderFields() const { return m_order; }

    // SELECT * FROM "<database>" WHERE (<conditions joined by AND>) ORDER BY <fields>;
    // empty when both lists are. Without conditions the WHERE part is left out, so that
    // a statement that only sorts still runs.
    QString statement(const QString& database) const;

private:
    void insertSorted(QStringList& list, const QString& text) const;
    bool removeEqual(QStringList& list, const QString& text) const;
    QString prepared(const QString& comparison, const QString& value, Match match) const;

    QCollator m_collator;
    QStringList m_conditions;
    QStringList m_order;
    QString m_lastCondition;
    QString m_lastOrderField;
};

} // namespace tarnwick
