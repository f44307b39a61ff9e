/*
 * Keeps the state behind an annotation manager, a borrowed style pointer and the collected marks,
 * and answers from it without the engine. Marks are handed out by value, so a caller's copy
 * survives a reload of the list.
 */
#include "MXDocAnnotManager.h"

#include "MXDocument.h"

MXDocAnnotManager::MXDocAnnotManager(MXDocument *doc)
    : QObject(doc), m_doc(doc)
{
}

MXDocAnnotManager::~MXDocAnnotManager() = default;

void MXDocAnnotManager::setAnnotationArg(stAnnotation *style)
{
    m_style = style;
}

stAnnotation *MXDocAnnotManager::getAnnotationArg() const
{
    return m_style;
}

int MXDocAnnotManager::annotCount() const
{
    return m_marks.size();
}

stAnnotMark MXDocAnnotManager::getAnnotInfo(int index) const
{
    if (index < 0 || index >= m_marks.size())
        return stAnnotMark();
    return m_marks.at(index);
}
