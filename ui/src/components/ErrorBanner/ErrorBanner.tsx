import './ErrorBanner.css';

export function ErrorBanner({ message }: { message: string }) {
  return (
    <div className="errorBanner" role="alert">
      <div className="errorBanner-title">Something went wrong</div>
      <div className="errorBanner-message">{message}</div>
    </div>
  );
}
