// SPDX-License-Identifier: GPL-2.0-or-later
#include "sortarrowstyle.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPolygonF>
#include <QStyleFactory>

// A base style of the application's kind: the proxy owns it, and the application's own style
// stays the application's.
SortArrowStyle::SortArrowStyle(QObject *parent)
    : QProxyStyle(QStyleFactory::create(QApplication::style()->objectName()))
{
    // The base constructor takes only the style to wrap, so the parent that will delete this proxy
    // is set here.
    setParent(parent);
}

void SortArrowStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                   QPainter *painter, const QWidget *widget) const
{
    const auto *header = qobject_cast<const QHeaderView *>(widget);
    if (element != PE_IndicatorHeaderArrow || !header) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The arrow is twice as wide as it is high, at most 9 wide, and fits the rectangle: one of 20
    // by 3 gives w = 6 and h = 3.
    const QRectF r = option->rect;
    const qreal w = std::min({r.width(), r.height() * 2, qreal(9)});
    const qreal h = w / 2;
    const QPointF c = r.center();
    QPolygonF triangle;
    // The order comes from the header itself, not from the option's arrow direction. y grows
    // downwards, so the tip at c.y() - h / 2 points up.
    if (header->sortIndicatorOrder() == Qt::AscendingOrder)
        triangle << QPointF(c.x() - w / 2, c.y() + h / 2) << QPointF(c.x() + w / 2, c.y() + h / 2)
                 << QPointF(c.x(), c.y() - h / 2);
    else
        triangle << QPointF(c.x() - w / 2, c.y() - h / 2) << QPointF(c.x() + w / 2, c.y() - h / 2)
                 << QPointF(c.x(), c.y() + h / 2);
    // The caller goes on using this painter, so the pen, brush and render hint are put back
    // afterwards.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(option->palette.color(QPalette::ButtonText));
    painter->drawPolygon(triangle);
    painter->restore();
}
