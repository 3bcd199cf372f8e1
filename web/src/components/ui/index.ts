export { Badge } from './Badge';
export { Button } from './Button';
export { Card, CardContent, CardDescription, CardHeader, CardHeaderRow, CardTitle } from './Card';
export { cx } from './cx';
export { Input, Label } from './Input';
export { Progress } from './Progress';
export { Switch } from './Switch';
