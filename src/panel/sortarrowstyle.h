// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef SORTARROWSTYLE_H
#define SORTARROWSTYLE_H

#include <QProxyStyle>

// The list header's sort arrow points up for an ascending order, whatever the application's
// style would draw: Qt hands the styles an ascending order as "sort down", and Fusion then
// draws a downward arrow.
class SortArrowStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit SortArrowStyle(QObject *parent);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
};

#endif
